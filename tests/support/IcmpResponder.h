#pragma once

#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The icmp-responder fixture (tools/testbed) as a child of the test: it answers echo requests for
// a network on a TUN device with a delay or a loss per address. Start it inside a private network
// namespace; it ends with this object.
class IcmpResponder
{
public:
    ~IcmpResponder();

    // Starts the responder with the arguments (--net …, --delay …, --config …) and waits until
    // its device is up. False with the reason otherwise.
    bool start(const QStringList &arguments, QString *why);
    void stop();

    // One line per echo request the responder saw, in order:
    // "request dst=10.77.0.5 ttl=64 data=56 id=4660 seq=1 answered" (or "dropped").
    QStringList requests() const;
    // The fields of the last request to the address, e.g. value("ttl"); empty map when none.
    QMap<QString, QString> lastRequestTo(const QString &address) const;

    // Path of the built program (KELVO_BUILD_DIR/bin/icmp-responder).
    static QString programPath();

private:
    QProcess m_process;
    QTemporaryDir m_dir;
};
