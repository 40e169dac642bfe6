#include "platform/linux/PppdConfig.h"

#include "core/Ipv4.h"

#include <QRegularExpression>

namespace PppdConfig {

namespace {

// pppd's option parser reads "\ooo" (up to three octal digits) inside a quoted word as that byte:
// every byte that is not plain printable ASCII, and the quote, backslash and comment characters,
// go so, and the file stays ASCII whatever the bytes are.
QString quoted(const QByteArray &value)
{
    QString out = QStringLiteral("\"");
    for (const char c : value) {
        const uchar b = uchar(c);
        if (b > 0x20 && b < 0x7f && b != '"' && b != '\'' && b != '\\' && b != '#')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\%1").arg(uint(b), 3, 8, QLatin1Char('0'));
    }
    return out + QLatin1Char('"');
}

} // namespace

bool isIpv4Literal(const QString &server)
{
    return Ipv4::parse(server).has_value();
}

bool isSafeServer(const QString &server)
{
    if (isIpv4Literal(server))
        return true;
    // Anchored at the very end: "$" alone would let a final newline through.
    static const QRegularExpression host(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9.-]{0,252}")));
    return host.match(server).hasMatch() && !server.contains(QStringLiteral(".."));
}

bool isUsableUserName(const QByteArray &userName)
{
    return !userName.isEmpty() && userName.size() <= 255 && !userName.contains('\0');
}

bool isSafeName(const QString &name)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,32}")));
    return plain.match(name).hasMatch();
}

bool isSafeProgramPath(const QString &path)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("(/[A-Za-z0-9._+-]+)+")));
    return plain.match(path).hasMatch();
}

QString linkName(const QString &entryName)
{
    return QStringLiteral("kelvo-") + entryName;
}

QString entryOptions(const DialEntry &entry)
{
    QStringList lines;
    lines << QStringLiteral("# kelvo entry %1").arg(entry.name);
    lines << QStringLiteral("noauth") << QStringLiteral("refuse-eap");
    // 128-bit applies to PPTP only; an L2TP entry keeps the ordinary choice.
    if (entry.requireMaxEncryption && entry.protocol == DialProtocol::Pptp) {
        lines << QStringLiteral("refuse-pap") << QStringLiteral("refuse-chap") << QStringLiteral("refuse-mschap")
              << QStringLiteral("require-mppe-128");
    } else {
        // PAP, CHAP, MS-CHAP and MS-CHAP v2. Optional encryption: pppd has no such mode (it accepts the peer's MPPE only when it
        // requires MPPE itself), so the dialer asks for MPPE first and dials once more without it
        // when the server negotiates none (optionalMppeFallback).
        lines << QStringLiteral("require-mppe");
    }
    lines << QStringLiteral("nobsdcomp") << QStringLiteral("nodeflate");
    // A dead peer is noticed within half a minute.
    lines << QStringLiteral("lcp-echo-interval 10") << QStringLiteral("lcp-echo-failure 3");
    lines << QStringLiteral("noipdefault") << QStringLiteral("nodefaultroute");
    // Ask the server for its name servers: pppd hands them to our ip-up script as DNS1 and DNS2.
    lines << QStringLiteral("usepeerdns");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString optionalMppeFallback(const QString &entryOptionsText)
{
    QStringList lines = entryOptionsText.split(QLatin1Char('\n'));
    const qsizetype at = lines.indexOf(QStringLiteral("require-mppe"));
    if (at < 0)
        return {};
    lines[at] = QStringLiteral("nomppe");
    return lines.join(QLatin1Char('\n'));
}

QString dialOptions(const QString &entryOptionsText, const QString &entryName, const QByteArray &userName,
                    const DialFiles &files, DialProtocol protocol, int passwordFd)
{
    QString text = entryOptionsText;
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    QStringList lines;
    lines << QStringLiteral("user %1").arg(quoted(userName));
    lines << QStringLiteral("linkname %1").arg(linkName(entryName));
    lines << QStringLiteral("ipparam %1").arg(linkName(entryName));
    lines << QStringLiteral("ip-up-script %1").arg(files.ipUp());
    lines << QStringLiteral("ip-down-script %1").arg(files.ipDown());
    if (protocol == DialProtocol::L2tp) {
        // xl2tpd starts pppd and hands our inherited descriptors on untouched.
        lines << QStringLiteral("plugin passwordfd.so") << QStringLiteral("passwordfd %1").arg(passwordFd);
    }
    return text + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QStringList pptpArguments(const DialFiles &files, const QString &pptpProgram, const QString &serverAddress,
                          int passwordFd)
{
    // pppd runs the pty text through /bin/sh: both parts were checked (program path, IPv4 literal).
    // pptp's own host route to the server would outlive the tunnel (pptp never removes it); the
    // dialer's routes carry the tunnel to the server instead.
    return {QStringLiteral("nodetach"),
            QStringLiteral("file"),
            files.options(),
            QStringLiteral("plugin"),
            QStringLiteral("passwordfd.so"),
            QStringLiteral("passwordfd"),
            QString::number(passwordFd),
            QStringLiteral("pty"),
            QStringLiteral("%1 %2 --nolaunchpppd --nohostroute").arg(pptpProgram, serverAddress)};
}

QStringList xl2tpdArguments(const DialFiles &files)
{
    return {QStringLiteral("-D"), QStringLiteral("-c"), files.xl2tpdConfig(), QStringLiteral("-p"),
            files.xl2tpdPid(),    QStringLiteral("-C"), files.xl2tpdControl()};
}

QString xl2tpdConfig(const DialFiles &files, const QString &serverAddress, quint16 port)
{
    return QStringLiteral("[global]\n"
                          "port = %1\n"
                          "\n"
                          "[lac kelvo]\n"
                          "lns = %2\n"
                          "autodial = yes\n"
                          "redial = no\n"
                          "require authentication = no\n"
                          "length bit = yes\n"
                          "pppoptfile = %3\n")
        .arg(port)
        .arg(serverAddress, files.options());
}

QString stateScript(const QString &event, const QString &stateFile)
{
    // pppd calls: interface tty speed local-address remote-address ipparam, with the server's name
    // servers in DNS1 and DNS2 when it gave any ("-" stands for none).
    return QStringLiteral("#!/bin/sh\n"
                          "printf '%s %s %s %s %s %s\\n' %1 \"$1\" \"$4\" \"$5\" \"${DNS1:--}\" \"${DNS2:--}\" "
                          "> '%2.new' && mv -f '%2.new' '%2'\n")
        .arg(event, stateFile);
}

bool saysCredentialsRefused(const QString &line)
{
    // The peer's own verdict ("Peer x failed CHAP authentication") reads otherwise.
    static const QRegularExpression refused(QStringLiteral("\\b(PAP|CHAP|MS-CHAP(v2)?) authentication failed\\b"));
    return refused.match(line).hasMatch();
}

int errorForPppdExit(int status, bool wasUp, bool credentialsRefused)
{
    if (wasUp)
        return 0; // a connection that was up has simply ended
    if (credentialsRefused)
        return 691;
    switch (status) {
    case 19:
        return 691; // we failed to authenticate to the peer
    case 11:
        return 930; // the peer failed to authenticate
    case 8:
        return 800; // pptp or the LNS could not be reached
    case 10:
        return 720; // negotiation failed
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 9:
        return 633; // pppd or its device cannot run here
    default:
        break;
    }
    // The peer hung up, stopped answering, or the dial was ended before it came up.
    if (status == 0 || status == 5 || status == 15 || status == 16)
        return 619;
    return 720;
}

} // namespace PppdConfig
