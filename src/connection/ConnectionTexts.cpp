/*
 * Words what the user reads around a connection, from the first progress text to the notice of a
 * drop. The functions keep no state: each takes the language mode and returns a new string. A text
 * without values goes through textFor with an English and a Simplified Chinese wording, while one
 * with values is built by composeText from fixed pieces, which have two wordings, and data pieces,
 * which have one. Texts of several paragraphs go through a shared helper that treats mode 2 as
 * English.
 */
#include "connection/ConnectionTexts.h"

#include "core/TextChoice.h"
#include "platform/DialCause.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace ConnectionTexts {

namespace {

// The first line break ends the line and the second makes the empty one.
const QString kParagraph = QStringLiteral("\r\n\r\n");

// Lines joined by an empty line; in Traditional mode each Simplified line is converted.
QString paragraphs(int langmode, const QStringList &english, const QStringList &simplified)
{
    // English needs no conversion, so its lines are joined as they are and textFor is not called.
    if (langmode == 2)
        return english.join(kParagraph);
    QStringList lines;
    // The same line is given for both languages, so textFor has no wording to choose and serves
    // for its conversion alone. The separator is added afterwards and does not pass through it.
    for (const QString &line : simplified)
        lines << textFor(langmode, line, line);
    return lines.join(kParagraph);
}

} // namespace

QString connectingPanel(int m)
{
    return textFor(m, QStringLiteral("Connecting...."), QStringLiteral("正在建立连接"));
}

// Differs from the panel's text by one dot in English; the Chinese is the same.
QString connectingStatus(int m)
{
    return textFor(m, QStringLiteral("Connecting..."), QStringLiteral("正在建立连接"));
}

QString linePrefix(int m)
{
    return textFor(m, QStringLiteral("Line:"), QStringLiteral("连接线路："));
}

QString dialNotStarted(int m, int code, const QString &dialText)
{
    // Only the label has two wordings. Code 5 with the text "busy" reads "Error cole:5-busy" in
    // English.
    return composeText(m, {TextPiece::fixed(QStringLiteral("Error cole:"), QStringLiteral("错误代码")),
                           TextPiece::data(QString::number(code) + QLatin1Char('-') + dialText)});
}

QString dialError(int m, int code)
{
    QString en, zh;
    // Picks the reason alone; the number is put in front of it below, so codes that share a reason
    // can still be told apart.
    switch (code) {
    case 930:
        en = QStringLiteral("cannot be authenticated");
        zh = QStringLiteral("服务器无法进行身份验证");
        break;
    case 691:
        en = QStringLiteral("Username or password cannot be verified");
        zh = QStringLiteral("用户名和密码无法验证");
        break;
    case 619:
    case 800:
        en = QStringLiteral("May your network to limit or the line fault");
        zh = QStringLiteral("可能您的网络有限制或此线路存在故障");
        break;
    case 756:
    case 633:
        en = QStringLiteral("System fault, please open the client or restart the computer");
        zh = QStringLiteral("系统故障，请重新打开客户端或重新启动电脑");
        break;
    // Gives every code not listed above a reason, so en and zh are never empty when the message is
    // built.
    default:
        en = QStringLiteral("Unable to connect, please replace the line");
        zh = QStringLiteral("无法连接，请更换线路");
        break;
    }
    // The space belongs to the data piece. Code 691 in English gives "Error:691 Username or
    // password cannot be verified".
    return composeText(m, {TextPiece::fixed(QStringLiteral("Error:"), QStringLiteral("错误：")),
                           TextPiece::data(QString::number(code) + QLatin1Char(' ')), TextPiece::fixed(en, zh)});
}

QString dialCause(int m, const DialCause &c)
{
    using Kind = DialCause::Kind;
    using P = TextPiece;
    // These texts come from outside this program, so they pass through safeLine once here and the
    // cases below use the results. The path is treated the same way where it is used.
    const QString line = DialCause::safeLine(c.line);
    const QString program = DialCause::safeLine(c.program);
    // ": " and the program's own line, when it wrote one.
    const QString said = line.isEmpty() ? QString() : composeText(m, {P::fixed(u": "_s, u"："_s), P::data(line)});
    // There is no default, so a compiler that checks enum switches can point out a Kind added
    // without a wording.
    switch (c.kind) {
    case Kind::None:
        return {};
    // A program other than the two named is taken to have a package of its own name. The braces
    // are needed because the case declares a variable.
    case Kind::ProgramMissing: {
        // The Debian packages of the programs a dial runs.
        const QString package = program == QLatin1String("pptp")   ? u"pptp-linux"_s
                                : program == QLatin1String("pppd") ? u"ppp"_s
                                                                   : program;
        // In English a missing pptp at /usr/sbin/pptp reads "pptp is not installed
        // (/usr/sbin/pptp; package pptp-linux)".
        return composeText(m, {P::data(program), P::fixed(u" is not installed ("_s, u" 未安装（"_s),
                               P::data(DialCause::safeLine(c.path)), P::fixed(u"; package "_s, u"；软件包 "_s),
                               P::data(package), P::fixed(u")"_s, u"）"_s)});
    }
    // The bracket opened in the first piece is closed after the program's line, so a line "x"
    // gives "(pppd status 4: x)" and an empty one gives "(pppd status 4)".
    case Kind::NoKernelPpp:
        return composeText(m, {P::fixed(u"This computer's kernel has no PPP support (pppd status 4"_s,
                                        u"此电脑的内核不支持 PPP（pppd 状态 4"_s)}) +
               said + composeText(m, {P::fixed(u")"_s, u"）"_s)});
    // Here the line tells whose program holds the port, so it gets a bracket of its own instead of
    // the ": " form, and the bracket is dropped when the line is empty.
    case Kind::PortInUse:
        return composeText(m, {P::fixed(u"UDP port "_s, u"UDP 端口 "_s), P::data(QString::number(c.port)),
                               P::fixed(u" is held by another L2TP service"_s, u" 已被另一个 L2TP 服务占用"_s)}) +
               (line.isEmpty() ? QString()
                               : composeText(m, {P::fixed(u" (a program of "_s, u"（"_s), P::data(line),
                                                 P::fixed(u")"_s, u" 的程序）"_s)}));
    case Kind::ProgramEnded:
        // A negative status is not a number to show, so the sentence says only that the program
        // ended early. Status 1 from pppd with the line "timeout" gives "pppd ended with status 1:
        // timeout".
        if (c.status < 0) {
            return composeText(m, {P::data(program),
                                   P::fixed(u" ended before the tunnel came up"_s, u" 在隧道建立之前已结束"_s)}) +
                   said;
        }
        return composeText(m, {P::data(program), P::fixed(u" ended with status "_s, u" 已结束，状态 "_s),
                               P::data(QString::number(c.status))}) +
               said;
    // With no known cause to word, the program's line stands alone in any language; the result is
    // empty when there was none.
    case Kind::Other:
        return line;
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

QString noVerdict(int m)
{
    return textFor(m, QStringLiteral("Unable to connect, please replace the other line retry"),
                   QStringLiteral("不能连接，请更换其它线路再试"));
}

QString connectionHelp(int m)
{
    // The step numbers are typed into the texts, and one call shows one of the two lists. A step
    // added or removed means renumbering by hand in both.
    const QStringList en = {
        QStringLiteral("Unable to establish a connection, please try one or more of the following operation:"),
        QStringLiteral("1、Your computer is the first use of L2TP protocol to login, please reboot your computer."),
        QStringLiteral("2、The window7 system, the need to close the client, then right click the client file select "
                       "run as Administrator"),
        QStringLiteral("3、Open computer control panel -> open administrative tools -> Open Service -> Telephony and "
                       "server is set to automatic and start"),
        QStringLiteral("4、find out c:\\windows\\system32\\logfiles\\wmi\\RTbackup,right key and add SYSTEM to full "
                       "control,exit and relogin"),
        QStringLiteral("5、Add this program to a firewall or antivirus software (such as 360) in the trust program"),
        QStringLiteral("6、To reopen the client software")};
    const QStringList zh = {
        QStringLiteral("无法建立连接，请您尝试以下其中一种或多种操作:"),
        QStringLiteral("1、您的电脑是第一次使用模式二登录，请您重新启动电脑即可"),
        QStringLiteral("2、window7系统，需关闭客户端，再以右键单击客户端文件选择以管理员身份运行"),
        QStringLiteral("3、打开电脑控制面板-->打开管理工具--->打开服务--->把Telephony及server设为自动并启动"),
        QStringLiteral("4、找到c:\\windows\\system32\\logfiles\\wmi\\RTbackup,右键调出他的属性再选择\"安全\","
                       "添加SYSTEM并把它的权限中的完全控制给选上,确定后退出,重起一下即可"),
        QStringLiteral("5、把此程序加入防火墙或防病毒类软件(如360安全卫士)的信任程序中"),
        QStringLiteral("6、关闭客户端后重新打开")};
    // The English lines are joined here and passed as a list of one, which the helper's own join
    // returns unchanged. The Chinese lines must stay separate, since they are converted one by
    // one.
    return paragraphs(m, {en.join(kParagraph)}, zh);
}

QString accountExpired(int m)
{
    return textFor(m, QStringLiteral("Your account has expired, please top up and log in again to connect"),
                   QStringLiteral("你的账户已过期，请充值后重新登录连接"));
}

// Also used by connectedBalloon, so a change of wording here shows there too.
QString expiredMark(int m)
{
    return textFor(m, QStringLiteral("Expired"), QStringLiteral("已过期"));
}

QString lineMissing(int m)
{
    return textFor(m, QStringLiteral("Error occurred, please close the program to run"),
                   QStringLiteral("发生错误，请关闭程序再重新运行"));
}

QString connectedStatus(int m)
{
    return textFor(m, QStringLiteral("Connected"), QStringLiteral("连接成功"));
}

// The English equals connectedStatus, but the Chinese also names the server, so one cannot replace
// the other.
QString connectedPanel(int m)
{
    return textFor(m, QStringLiteral("Connected"), QStringLiteral("服务器连接成功"));
}

QString connectedBalloon(int m, const QString &loginuser, const QString &answer)
{
    // An expired account's information is the service's keyword: the user reads the word for it.
    const QString accountinfo = answer == QLatin1String("expire") ? expiredMark(m) : answer;
    // In English the service's answer is shown as it came: user bob with the answer "expire" gives
    // "UserName:bob", a line break and "Expired". In the other modes the label and the answer are
    // converted separately, and the user name between them stays out of it, as a converted name
    // would no longer be the account's.
    if (m == 2)
        return QStringLiteral("UserName:") + loginuser + QLatin1Char('\n') + accountinfo;
    // The account information is the service's Chinese text: converted along with the label.
    return textFor(m, QString(), QStringLiteral("用户名:")) + loginuser + QLatin1Char('\n') +
           textFor(m, accountinfo, accountinfo);
}

QString disconnectedStatus(int m)
{
    return textFor(m, QStringLiteral("Disconected"), QStringLiteral("连接已经断开"));
}

// Worded apart from disconnectedStatus in both languages, so the two are not interchangeable.
QString disconnectedPanel(int m)
{
    return textFor(m, QStringLiteral("Disconnected"), QStringLiteral("连接已断开"));
}

// The English equals disconnectedPanel; the Chinese puts the words in another order.
QString droppedStatus(int m)
{
    return textFor(m, QStringLiteral("Disconnected"), QStringLiteral("已断开连接"));
}

QString droppedBalloonTitle(int m)
{
    return textFor(m, QStringLiteral("Status Info"), QStringLiteral("断开提示"));
}

QString droppedBalloonText(int m)
{
    return textFor(m, QStringLiteral("vpn is disconnected"), QStringLiteral("已经断开连接"));
}

QString networkHelperMissing(int m)
{
    // Adjacent literals are joined with nothing between them, so the space at the end of each
    // English part is what separates the words.
    return textFor(m,
                   QStringLiteral("Connecting changes the network, which needs the Kelvo network helper (kelvo-netd), "
                                  "and it does not answer. Install the Kelvo package, or start the helper: "
                                  "sudo systemctl start kelvo-netd"),
                   QStringLiteral("连接需要更改网络设置，这需要 Kelvo 网络助手（kelvo-netd），但它没有响应。"
                                  "请安装 Kelvo 软件包，或启动网络助手：sudo systemctl start kelvo-netd"));
}

QString networkHelperRefused(int m, const QString &reason)
{
    // The bracket around the helper's reason opens at the end of the first piece and closes at the
    // start of the last, in both languages, so the two pieces must be edited together. $USER is
    // plain text here: the shell fills it in when the user runs the command.
    return composeText(
        m, {TextPiece::fixed(QStringLiteral("The Kelvo network helper (kelvo-netd) does not let this user change the "
                                            "network ("),
                             QStringLiteral("Kelvo 网络助手（kelvo-netd）不允许此用户更改网络设置（")),
            TextPiece::data(reason),
            TextPiece::fixed(QStringLiteral("). Members of the group kelvo may: sudo adduser $USER kelvo, then log in "
                                            "again."),
                             QStringLiteral("）。kelvo 组的成员可以连接：sudo adduser $USER kelvo，然后重新登录。"))});
}

QString networkHelperUnused(int m)
{
    return textFor(
        m,
        QStringLiteral("Connecting changes the network, which needs root or the Kelvo network helper "
                       "(kelvo-netd). The helper runs and would let this user in, but this program does not "
                       "use it: start it again without --platform linux."),
        QStringLiteral("连接需要更改网络设置，这需要 root 权限或 Kelvo 网络助手（kelvo-netd）。网络助手正在运行并允许"
                       "此用户使用，但本程序没有使用它：请不带 --platform linux 重新启动程序。"));
}

QString l2tpUnsupported(int m)
{
    return textFor(m, QStringLiteral("System error, does not support L2TP, will be linked with PPTP"),
                   QStringLiteral("系统出错，不支持L2TP，将以PPTP模式连接"));
}

QString l2tpFirstUse(int m)
{
    // Both languages go in as separate lines, and the helper puts the empty line between them.
    return paragraphs(m,
                      {QStringLiteral("1、Setting L2TP parameters, please wait for 10 seconds"),
                       QStringLiteral("2、If there is a special problem, please restart your computer")},
                      {QStringLiteral("1、此台电脑是第一次使用L2TP模式，点击确定后将自动进行必要的参数设置，请稍等10秒左右"),
                       QStringLiteral("2、如果导致您的网络断线或无法成功连接，请重新启动电脑再试")});
}

QString l2tpSettingStatus(int m)
{
    return textFor(m, QStringLiteral("Setting L2TP parameters, please wait for 10 seconds..."),
                   QStringLiteral("正在进行L2TP设置，请稍等10秒左右......"));
}

QString l2tpForceQuestion(int m)
{
    return textFor(m, QStringLiteral("Will force L2TP settings ?"), QStringLiteral("确定要强制生效L2TP的设置吗？"));
}

QString l2tpForceDone(int m)
{
    // This mode has a single sentence of its own, not the two paragraphs below. The English
    // argument is left empty because the branch is not for the English mode.
    if (m == 3)
        return textFor(m, QString(), QStringLiteral("强制生效完成,尝试继续连接"));
    return paragraphs(m, {QStringLiteral("Have finished setting!"), QStringLiteral("Try to connect")},
                      {QStringLiteral("强制生效OK!"), QStringLiteral("尝试继续连接")});
}

} // namespace ConnectionTexts
