#pragma once

#include "platform/Dialer.h"

#include <QString>
#include <QStringList>

// What pppd, pptp and xl2tpd are given for one dial: the option file text, pppd's argument vector
// and xl2tpd's configuration. Pure text building: every value from an entry or the user is checked
// here first, so nothing outside reaches pppd's option parser or the shell that runs the pty
// command.
namespace PppdConfig {

// A dotted IPv4 address, or a host name of letters, digits, dots and hyphens (no leading hyphen).
bool isSafeServer(const QString &server);
bool isIpv4Literal(const QString &server);
// A user name pppd can take: 1 to 255 bytes, none of them NUL. Any other byte goes into the
// option file escaped.
bool isUsableUserName(const QByteArray &userName);
// Entry names become file and link names: letters, digits, '-' and '_', at most 32.
bool isSafeName(const QString &name);
// An absolute program path of plain characters (it is placed into pppd's pty command).
bool isSafeProgramPath(const QString &path);

// The options an entry asks for: encryption and authentication, LCP echo, no routes of pppd's own
// (the dialer makes them). One option a line.
QString entryOptions(const DialEntry &entry);

// The ordinary entry's options for its second try, without MPPE, once the server has negotiated
// none; empty when the entry requires its encryption (nothing to fall back to).
QString optionalMppeFallback(const QString &entryOptionsText);

struct DialFiles {
    QString directory; // the dial's private directory
    QString options() const { return directory + QStringLiteral("/options"); }
    QString ipUp() const { return directory + QStringLiteral("/ip-up"); }
    QString ipDown() const { return directory + QStringLiteral("/ip-down"); }
    QString state() const { return directory + QStringLiteral("/state"); }
    QString xl2tpdConfig() const { return directory + QStringLiteral("/xl2tpd.conf"); }
    QString xl2tpdPid() const { return directory + QStringLiteral("/xl2tpd.pid"); }
    QString xl2tpdControl() const { return directory + QStringLiteral("/l2tp-control"); }
};

// The link name pppd is given (ppp-<link>.pid under /var/run).
QString linkName(const QString &entryName);

// The dial's option file: the entry's options, then the user name, the link name and our ip-up and
// ip-down scripts; for L2TP also the password descriptor (pppd is started by xl2tpd there).
// The user name must pass isUsableUserName; every byte of it that is not plain printable ASCII is
// written as an octal escape, which pppd's parser reads back as that byte.
QString dialOptions(const QString &entryOptionsText, const QString &entryName, const QByteArray &userName,
                    const DialFiles &files, DialProtocol protocol, int passwordFd);

// pppd's arguments for a PPTP dial (without the program itself).
QStringList pptpArguments(const DialFiles &files, const QString &pptpProgram, const QString &serverAddress,
                          int passwordFd);

// xl2tpd's arguments and configuration for an L2TP dial.
QStringList xl2tpdArguments(const DialFiles &files);
QString xl2tpdConfig(const DialFiles &files, const QString &serverAddress, quint16 port);

// The script pppd runs as ip-up and ip-down: it writes "<event> <interface> <local> <remote>
// <dns1> <dns2>" into the state file, atomically ("-" for a name server the server did not give).
QString stateScript(const QString &event, const QString &stateFile);

// Whether a line of pppd's output says the peer refused our name and password ("CHAP
// authentication failed", "PAP authentication failed", "MS-CHAP authentication failed: …").
bool saysCredentialsRefused(const QString &line);

// pppd's exit status as the dial's error code; wasUp tells whether the tunnel had come up,
// credentialsRefused whether pppd said so before it ended (a server that hangs up right after
// refusing turns pppd's status into a hang-up). 0 when the status means a plain end of a
// connection that was up.
int errorForPppdExit(int status, bool wasUp, bool credentialsRefused);

} // namespace PppdConfig
