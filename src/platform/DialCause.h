#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Why a dial failed, as far as the dialer could see a reason of this computer behind its error
// code: a program that is not installed, a kernel without PPP, a port another program holds, or
// a program that ended before the tunnel came up with its exit status and its last error line.
// Plain data, so that the network helper can hand it on; the engine words it in the user's
// language, and a program's own line is shown as the program wrote it, made safe.
struct DialCause {
    enum class Kind {
        None,
        ProgramMissing, // program (pppd, pptp or xl2tpd) is not installed at path
        NoKernelPpp,    // pppd found no PPP support in the kernel (status 4); line: its words
        PortInUse,      // the UDP port our xl2tpd needs is held by another program; line: its user
        ProgramEnded,   // program ended with status before the tunnel came up; line: its last error
        Other,          // line: the dialer's own words
    };
    Kind kind = Kind::None;
    QString program;
    QString path;
    int status = -1; // an exit status (0–255), -1 when there is none
    int port = 0;
    QString line;

    bool known() const { return kind != Kind::None; }
    bool operator==(const DialCause &) const = default;

    // A line another program wrote, as it may be shown: every control character (a terminal
    // escape among them) replaced by U+FFFD, surrounding blanks dropped, at most kMaxLine
    // characters (cut with "…").
    static constexpr int kMaxLine = 200;
    static QString safeLine(const QString &line);

    // Both ways as JSON ({"kind": "no-kernel-ppp", "status": 4, "line": "…"}). The reader takes
    // whatever arrives: anything of the wrong shape is no cause, and the texts are made safe.
    QJsonObject toJson() const;
    static DialCause fromJson(const QJsonValue &value);
};
