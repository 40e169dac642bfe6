#pragma once

#include <QList>
#include <QString>

// A line the change stepped past because its connect ended with a message (the line authorisation
// handed out nothing, the network helper refused, the entry was not written, no L2TP here).
struct LineRefusal {
    QString line;
    QString reason; // the message's text
    bool operator==(const LineRefusal &) const = default;
};

// How an IP change ended. The change remembers the current IP before it starts; a line that comes
// up is asked for the current IP again and only a different address counts as a change.
struct IpChangeResult {
    enum class Kind {
        Changed,     // connected on a new line whose address differs from the one before
        NotChanged,  // every line of the table was tried once: none came up with a new address
        NotVerified, // connected on a new line, but the service did not tell its address
        Stopped,     // ended before an outcome: the user's disconnect, another connect, a quit, a
                     // cleaning that failed
    };
    Kind kind = Kind::Stopped;
    QString oldIp; // empty when no address was known before the change
    QString newIp;
    QString line;  // the line connected at the end; empty when disconnected
    int tried = 0; // lines dialled (or found unusable) during the change
    QString text;  // what the user is told, in the interface language
    // The change's messages, held back while it dialled and told once at its end.
    QList<LineRefusal> refused;
};

// The texts of the outcome, by the interface language.
namespace IpChangeTexts {
QString changed(int langmode, const QString &oldIp, const QString &newIp);
QString notChanged(int langmode, int tried);
QString notVerified(int langmode);
QString stoppedByDisconnect(int langmode);
QString stoppedByConnect(int langmode);
QString stoppedByQuit(int langmode);
QString cleaningFailed(int langmode);
// A refused line on the status line as it happens: its name and the message's first line.
QString lineRefused(int langmode, const LineRefusal &refusal);
// The one message at the end of a change that refused lines: each reason once, after its lines.
QString refusedLines(int langmode, const QList<LineRefusal> &refused);
// Refusals of a one-key change asked for over the control channel.
QString alreadyRunning(int langmode);
QString notConnected(int langmode);
} // namespace IpChangeTexts
