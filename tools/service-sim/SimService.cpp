/*
 * Plays the subscription service from a configuration held in memory: it recognises script and
 * page paths, decodes form and query pairs, and builds each script's answer in the profile's code
 * page. A request goes through endpointOf and parsePairs first, then answer() picks the method for
 * the endpoint's name. Those methods find the account, check its password or a digest of it, and
 * format the text. Accounts, fault counters and the cache of encoded line lists change while
 * requests run, so they are used under one mutex; the public entry points take it, directly or
 * through the methods they call, and the account lookups expect it held.
 */
#include "SimService.h"

#include "Scrambler.h"
#include "core/Helpers.h"
#include "platform/sim/SimWorld.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Membership in this list or the next decides whether a script is asked for with GET or POST; a
// name in neither is no endpoint.
const QStringList getScripts = {QStringLiteral("netcheck"), QStringLiteral("vpnlist"), QStringLiteral("flushvpnlist")};
const QStringList postScripts = {QStringLiteral("usercheck"),   QStringLiteral("datecheck"),
                                 QStringLiteral("statuscheck"), QStringLiteral("ipshow"),
                                 QStringLiteral("ipcheck"),     QStringLiteral("mypass_save")};
const QStringList variantScripts = {QStringLiteral("usercheck"), QStringLiteral("datecheck"), QStringLiteral("vpnlist"),
                                    QStringLiteral("flushvpnlist")};
const QStringList pages = {QStringLiteral("maintop"), QStringLiteral("news"), QStringLiteral("top"),
                           QStringLiteral("download")};

// The first pair with the name wins when it is repeated. A missing name and an empty value both
// give an empty string, so callers cannot tell them apart.
QString value(const NameValues &pairs, const QString &name)
{
    for (const auto &[n, v] : pairs)
        if (n == name)
            return v;
    return {};
}

} // namespace

namespace SimDigests {

// The profile goes unused here; the parameter keeps the signature in line with checkcode. The
// second digest loses its first ten characters before it is hashed again, and the first eight of
// the result are the answer.
QString viewstr(const QString &user, const QString &password, const ServiceProfile &)
{
    const QString s1 = md5hex(user + password);
    const QString s2 = md5hex(s1).mid(10, 22);
    return md5hex(s2).left(8);
}

// User name and password are salted separately and then joined. chain1 enters the final digest
// twice, directly and through chain2, so the order of concatenation matters at every step.
QString checkcode(const QString &user, const QString &password, const ServiceProfile &profile)
{
    const QString usertoken = md5hex(md5hex(user) + profile.saltA);
    const QString passtoken = md5hex(md5hex(password) + profile.saltB);
    const QString chain1 = md5hex(usertoken + passtoken + profile.chainWord1);
    const QString chain2 = md5hex(chain1 + profile.chainWord2);
    return md5hex(chain1 + profile.codeConstant + chain2);
}

// Depends on the user name alone, so it stays the same after a password change, unlike viewstr and
// checkcode.
QString secstr(const QString &user)
{
    return md5hex(md5hex(user).mid(6, 6)).mid(8, 6);
}

} // namespace SimDigests

SimService::SimService(SimConfig config, ServiceProfile profile)
    : m_config(std::move(config))
    , m_profile(std::move(profile))
{
}

// Written without the lock, while withPort reads it during requests. It therefore has to be called
// before serving starts, as main does between bind() and listen().
void SimService::setPort(int port)
{
    m_port = port;
}

std::optional<SimEndpoint> SimService::endpointOf(const QString &path)
{
    // The name group is greedy but has to leave "kelvo20204" for the literal:
    // "/sysadmin/useradmin/vpnlistkelvo20204_en.php" gives the name "vpnlist" and the variant
    // "_en".
    static const QRegularExpression script(QStringLiteral("^/sysadmin/useradmin/([a-z_]+)kelvo20204(_en|_tw)?\\.php$"));
    static const QRegularExpression pagePath(QStringLiteral("^/kelvoclient/([a-z]+)\\.htm$"));
    if (const auto m = script.match(path); m.hasMatch()) {
        const QString name = m.captured(1);
        const QString variant = m.captured(2);
        const bool post = postScripts.contains(name);
        if (!post && !getScripts.contains(name))
            return std::nullopt;
        if (!variant.isEmpty() && !variantScripts.contains(name))
            return std::nullopt;
        // mid(1) drops the underscore, so "_tw" becomes "tw"; a script without a suffix is the
        // "zh" one.
        return SimEndpoint{name, variant.isEmpty() ? QStringLiteral("zh") : variant.mid(1), post};
    }
    if (const auto m = pagePath.match(path); m.hasMatch() && pages.contains(m.captured(1)))
        return SimEndpoint{m.captured(1), QStringLiteral("zh"), false};
    return std::nullopt;
}

SimAnswer SimService::answer(const SimRequest &request)
{
    // Expects an endpoint made by endpointOf. Whatever matches no script name below is taken for a
    // page.
    const QString &name = request.endpoint.name;
    if (name == QLatin1String("netcheck"))
        return discovery();
    if (name == QLatin1String("usercheck"))
        return credentialCheck(request);
    if (name == QLatin1String("datecheck"))
        return expiryCheck(request);
    if (name == QLatin1String("vpnlist") || name == QLatin1String("flushvpnlist"))
        return lineList(request);
    if (name == QLatin1String("statuscheck"))
        return sessionReport(request);
    if (name == QLatin1String("ipshow"))
        return currentIp(request);
    if (name == QLatin1String("ipcheck"))
        return lineAuthorisation(request);
    if (name == QLatin1String("mypass_save"))
        return passwordChange(request);
    return page(name);
}

std::optional<SimFault> SimService::takeFault(const QString &endpoint)
{
    std::lock_guard lock(m_mutex);
    for (SimFault &f : m_config.faults) {
        // A count of 0 is used up and passed over, so the next fault listed for the same endpoint
        // gets its turn. A negative count is never lowered and lasts for good. With times 2, the
        // fault is returned twice and skipped from the third request on.
        if (f.endpoint != endpoint || f.times == 0)
            continue;
        if (f.times > 0)
            --f.times;
        return f;
    }
    return std::nullopt;
}

NameValues SimService::parsePairs(const QByteArray &raw) const
{
    NameValues pairs;
    for (const QByteArray &piece : raw.split('&')) {
        if (piece.isEmpty())
            continue;
        const int eq = piece.indexOf('=');
        auto field = [this](QByteArray bytes) {
            // Plus signs become spaces before percent-decoding, so "a+b" reads as "a b" while
            // "a%2Bb" keeps its plus. The pieces were already split at & and =, so an encoded %26
            // or %3D stays inside its value.
            return decode(QByteArray::fromPercentEncoding(bytes.replace('+', ' ')));
        };
        // Only the first equals sign separates: "a=b=c" gives (a, "b=c"), and a bare "a" gives (a,
        // "").
        pairs.append({field(eq < 0 ? piece : piece.left(eq)), eq < 0 ? QString() : field(piece.mid(eq + 1))});
    }
    return pairs;
}

QByteArray SimService::encode(const QString &text) const
{
    QStringEncoder encoder(m_profile.codePage.toLatin1().constData());
    // A code page Qt does not know falls back to UTF-8. decode does the same, so the two stay each
    // other's inverse.
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
}

QString SimService::decode(const QByteArray &bytes) const
{
    QStringDecoder decoder(m_profile.codePage.toLatin1().constData());
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);
}

SimAnswer SimService::text(const QString &answer) const
{
    return {200, encode(answer)};
}

QString SimService::withPort(QString text) const
{
    return text.replace(QStringLiteral("{port}"), QString::number(m_port));
}

// The pointer leads into m_config.accounts, so it is good only while the caller holds the lock.
// Null means no such user; with duplicate names the first account is found.
SimAccount *SimService::accountNamed(const QString &user)
{
    for (SimAccount &a : m_config.accounts)
        if (a.user == user)
            return &a;
    return nullptr;
}

// Null for an unknown user and for a wrong password alike, so the answers built on it do not tell
// which it was.
SimAccount *SimService::account(const QString &user, const QString &password)
{
    SimAccount *a = accountNamed(user);
    return a && a->password == password ? a : nullptr;
}

// Needs no lock, since it reads only the discovery settings and the port, which no request
// changes.
SimAnswer SimService::discovery() const
{
    const SimDiscovery &d = m_config.discovery;
    // A configured exact answer replaces the assembled one, but "{port}" is still filled in.
    if (d.answer)
        return text(withPort(*d.answer));
    // Fields are separated by both '-' and '|', so a '-' inside a host or version would shift the
    // fields for a client that splits on it.
    const QString answer = d.userpeerip + QLatin1Char('-') + d.directip + QLatin1Char('|') + d.version +
                           QLatin1Char('-') + d.updatemode + QStringLiteral("-0-0-") + d.ipshowhost + QLatin1Char('|') +
                           d.accounthost + QLatin1Char('|') + d.downloadpage + QLatin1Char('|') + d.ipchangeflag;
    return text(withPort(answer));
}

SimAnswer SimService::credentialCheck(const SimRequest &request)
{
    // Held over both the lookup and the use of the account, because passwordChange may write the
    // password from another thread.
    std::lock_guard lock(m_mutex);
    const SimAccount *a =
        account(value(request.form, QStringLiteral("UserID")), value(request.form, QStringLiteral("Upassword")));
    return text(a ? a->answer.in(request.endpoint.lang) : QStringLiteral("error"));
}

SimAnswer SimService::expiryCheck(const SimRequest &request)
{
    std::lock_guard lock(m_mutex);
    const SimAccount *a =
        account(value(request.form, QStringLiteral("UserID")), value(request.form, QStringLiteral("Upassword")));
    if (!a)
        return text(QStringLiteral("error"));
    // The exact answer comes first, then the day count; an account with neither answers plain
    // "ok".
    if (a->expiryanswer)
        return text(*a->expiryanswer);
    if (!a->daysleft)
        return text(QStringLiteral("ok"));
    const LocalText phrase{QStringLiteral("剩余天数"), QStringLiteral("Your account remaind day"),
                           QStringLiteral("剩餘天數")};
    // With 5 days left and the language "en" this gives "Your account remaind day:5:end".
    return text(phrase.in(request.endpoint.lang) + QLatin1Char(':') + QString::number(*a->daysleft) +
                QStringLiteral(":end"));
}

SimAnswer SimService::lineList(const SimRequest &request)
{
    std::lock_guard lock(m_mutex);
    // The password itself is not sent: viewstr proves it. A failed check gives status 200 with an
    // empty body, not "error" as in the other scripts.
    const SimAccount *a = accountNamed(value(request.query, QStringLiteral("viewuser")));
    if (!a || value(request.query, QStringLiteral("viewstr")) != SimDigests::viewstr(a->user, a->password, m_profile))
        return text(QString());
    if (a->linelist) {
        // An exact answer can be large (benchmarks serve a hundred thousand lines): encoded once.
        QByteArray &encoded = m_encodedLineLists[a->user];
        // Filled on the first request for the user and never refreshed, which holds as long as
        // nothing changes linelist while the service runs. Code that does so must also drop the
        // entry here.
        if (encoded.isEmpty())
            encoded = encode(*a->linelist);
        // QByteArray is implicitly shared, so returning it copies no line data under the lock.
        return {200, encoded};
    }
    const QString &lang = request.endpoint.lang;
    QString answer = QStringLiteral("; lines of %1\r\n").arg(a->user);
    for (const SimArea &area : a->areas) {
        answer += QLatin1Char('[') + area.name.in(lang) + QStringLiteral("]\r\n");
        for (const SimLine &l : area.lines) {
            // A configured record is written as it stands. Otherwise five comma-separated fields
            // are built: the scrambled address, online rate, l2tp, kind and a constant 0.
            const QString record = !l.record.isEmpty() ? l.record
                                                       : QStringList{Scrambler::address(l.server, m_profile),
                                                                     l.onlinerate, l.l2tp, l.kind, QStringLiteral("0")}
                                                             .join(QLatin1Char(','));
            answer += l.name.in(lang) + QLatin1Char('=') + record + QStringLiteral("\r\n");
        }
    }
    return text(answer);
}

SimAnswer SimService::sessionReport(const SimRequest &request)
{
    std::lock_guard lock(m_mutex);
    const SimAccount *a = accountNamed(value(request.form, QStringLiteral("username")));
    // An unknown user gets "ok" as well; only an account marked toomanyonline gets the profile's
    // other answer.
    return text(a && a->toomanyonline ? m_profile.tooManyOnlineAnswer : QStringLiteral("ok"));
}

SimAnswer SimService::currentIp(const SimRequest &request)
{
    std::lock_guard lock(m_mutex);
    const QString user = value(request.form, QStringLiteral("UserID"));
    const SimAccount *a = accountNamed(user);
    if (!a || value(request.form, QStringLiteral("secstr")) != SimDigests::secstr(user))
        return text(QStringLiteral("error"));
    // Through a tunnel the service sees the exit address of the server the client is connected to.
    const QString exit = m_config.exits.value(SimTunnelBoard::read());
    // The exit address wins over the account's currentip, and the address the request came from is
    // the last resort.
    if (!exit.isEmpty())
        return text(QStringLiteral("ip:") + exit);
    return text(QStringLiteral("ip:") + (a->currentip.isEmpty() ? request.remoteAddr : a->currentip));
}

SimAnswer SimService::lineAuthorisation(const SimRequest &request)
{
    std::lock_guard lock(m_mutex);
    const SimAccount *a =
        account(value(request.form, QStringLiteral("username")), value(request.form, QStringLiteral("Upassword")));
    // Both the password and the checkcode have to match; the code is recomputed from the account,
    // not from the submitted fields.
    if (!a ||
        value(request.form, QStringLiteral("checkcode")) != SimDigests::checkcode(a->user, a->password, m_profile))
        return text(QStringLiteral("error"));
    const QString server = value(request.form, QStringLiteral("serverip"));
    for (const SimArea &area : a->areas) {
        for (const SimLine &l : area.lines) {
            // Compared with the clear server address, not the scrambled one that lineList hands
            // out. The first line with that server decides, even if a later area lists it again.
            if (l.server != server)
                continue;
            // Precedence for a found line: the exact answer, then "full" with user name and
            // password, then "user" with the name only. Other auth values mean the client's own
            // account.
            if (l.authanswer)
                return text(*l.authanswer);
            if (l.auth == QLatin1String("full"))
                return text(Scrambler::userName(encode(l.lineuser)) + m_profile.fullCredentialSeparator +
                            Scrambler::credential(encode(l.linepassword), m_profile));
            if (l.auth == QLatin1String("user"))
                return text(QStringLiteral("1") + m_profile.userOnlySeparator +
                            Scrambler::userName(encode(l.lineuser)));
            return text(m_profile.ownAccountAnswer);
        }
    }
    // Reached when no area of the account contains the server.
    return text(QStringLiteral("error"));
}

SimAnswer SimService::passwordChange(const SimRequest &request)
{
    std::lock_guard lock(m_mutex);
    SimAccount *a =
        account(value(request.form, QStringLiteral("UserID")), value(request.form, QStringLiteral("Upassword")));
    // A wrong user or old password answers "1"; a rejected new password answers "fail".
    if (!a)
        return text(QStringLiteral("1"));
    const QString fresh = value(request.form, QStringLiteral("Upassword1"));
    // "abcde" is too short and "abcdef" passes if both fields agree. Two missing fields are equal
    // but empty, so the length test refuses them.
    if (fresh.size() < 6 || fresh != value(request.form, QStringLiteral("Upassword2")))
        return text(QStringLiteral("fail"));
    // Changes the account in memory only. From the next request on, viewstr and checkcode are
    // computed from the new password, so digests made with the old one no longer match.
    a->password = fresh;
    return text(QStringLiteral("ok"));
}

namespace {

// Non-ASCII text as character references, so the page reads the same whatever code page the
// client decodes it with.
QString asciiHtml(const QString &html)
{
    QString out;
    // Goes by UTF-16 unit: the middle dot, U+00B7, becomes "&#183;", while markup and other ASCII
    // pass unchanged.
    for (const QChar c : html)
        out += c.unicode() < 128 ? QString(c) : QStringLiteral("&#%1;").arg(int(c.unicode()));
    return out;
}

QString pageBody(const QString &name)
{
    if (name == QLatin1String("top"))
        return QStringLiteral(
            "<table width=\"100%\" height=\"100%\" cellpadding=\"8\" bgcolor=\"#2b79c9\"><tr>"
            "<td><font color=\"#ffffff\" size=\"5\"><b>凯沃加速器</b></font><br>"
            "<font color=\"#dcebfa\">稳定 · 高速 · 安全</font></td>"
            "<td align=\"right\"><font color=\"#ffe27a\"><b>首月 8 折</b></font></td></tr></table>");
    if (name == QLatin1String("maintop"))
        return QStringLiteral(
            "<table width=\"100%\" height=\"100%\" cellpadding=\"8\" bgcolor=\"#2b79c9\"><tr>"
            "<td><font color=\"#ffffff\" size=\"5\"><b>凯沃加速器</b></font><br>"
            "<font color=\"#dcebfa\">Kelvo Network Client · 稳定 高速 安全</font></td>"
            "<td align=\"right\"><font color=\"#ffe27a\"><b>新用户首月 8 折</b></font><br>"
            "<font color=\"#dcebfa\">电信 · 网通 · 海外 · 游戏专线</font></td></tr></table>");
    if (name == QLatin1String("news"))
        return QStringLiteral(
            "<p style=\"margin:6px\"><font color=\"#1f5a99\"><b>新闻公告 News</b></font></p>"
            "<ul style=\"margin-left:-20px\">"
            "<li>12-15 海外线路新增东京02、新加坡02</li>"
            "<li>12-10 游戏专线延时优化，欢迎测试</li>"
            "<li>12-01 客户端 v2020.4 发布</li>"
            "<li>11-20 支持 L2TP 的线路已标注“支持”</li>"
            "<li>11-02 充值请认准官方网站</li></ul>");
    // Of the names endpointOf accepts, only "download" gets here.
    return QStringLiteral("<p>Kelvo %1</p>").arg(name.toHtmlEscaped());
}

} // namespace

SimAnswer SimService::page(const QString &name) const
{
    // arg() does not scan the text it inserts, so the "100%" widths in the page bodies are left
    // alone.
    const QString html = QStringLiteral("<html><head><title>Kelvo</title></head>"
                                        "<body style=\"background:#ffffff\">%1</body></html>")
                             .arg(pageBody(name));
    // asciiHtml has left only ASCII, so toLatin1 loses nothing and the profile's code page plays
    // no part.
    return {200, asciiHtml(html).toLatin1()};
}
