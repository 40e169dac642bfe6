/*
 * Holds the service's settings and converts them to and from "key = value" text. One table,
 * fields(), ties each key to a getter and a checking setter; fromText() looks keys up in it and
 * toText() walks it, so both follow the same set of keys. Reading begins with the built-in values
 * and replaces those the text names. The first bad line ends the reading with no profile, so a
 * half-applied one never reaches the caller.
 */
#include "service/ServiceProfile.h"

#include "core/BoundedFile.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

using Setter = std::function<bool(ServiceProfile &, const QString &)>;
using Getter = std::function<QString(const ServiceProfile &)>;

// One key of the profile text. set checks the value first and returns false with the profile
// unchanged when it is refused.
struct Field {
    const char *key;
    Getter get;
    Setter set;
};

// What a text field may hold: from min to max characters, each one that allowed() accepts.
struct TextRule {
    qsizetype min;
    qsizetype max;
    // A plain function pointer, so only lambdas without captures fit here.
    bool (*allowed)(QChar);

    // The length test is what refuses empty text, since all_of is true for an empty range.
    bool accepts(const QString &text) const
    {
        return text.size() >= min && text.size() <= max && std::all_of(text.begin(), text.end(), allowed);
    }
};

constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();

bool inRange(QChar c, char16_t low, char16_t high)
{
    return c.unicode() >= low && c.unicode() <= high;
}

// A colon is refused because the port is a field of its own, joined on by discoveryAddress() and
// bannerAddress(). hostAndPort below allows it, as the fallback host carries its port in the same
// text.
const TextRule hostName{1, unlimited, [](QChar c) { return !c.isSpace() && c != u':' && c != u'/'; }};
const TextRule hostAndPort{1, unlimited, [](QChar c) { return !c.isSpace() && c != u'/'; }};
const TextRule address{1, unlimited, [](QChar c) { return !c.isSpace(); }};
constexpr auto lowerLetter = [](QChar c) { return inRange(c, u'a', u'z'); };
constexpr auto digit = [](QChar c) { return inRange(c, u'0', u'9'); };
// Equal min and max make the length exact: "abcd" passes, "abc" and "abcD" do not.
const TextRule letters4{4, 4, lowerLetter};
const TextRule letters5{5, 5, lowerLetter};
const TextRule letters7{7, 7, lowerLetter};
const TextRule digits3{3, 3, digit};
const TextRule lowerAlnum32{32, 32, [](QChar c) { return lowerLetter(c) || digit(c); }};
// Lower-case digits only; "A" to "F" are refused.
const TextRule hex32{32, 32, [](QChar c) { return digit(c) || inRange(c, u'a', u'f'); }};
const TextRule codePageName{1, unlimited, [](QChar c) {
                                return lowerLetter(c) || inRange(c, u'A', u'Z') || digit(c) ||
                                       QStringView(u"_.:-").contains(c);
                            }};

// The setter keeps a reference to the rule, not a copy, so a rule must live as long as the table.
// The constants above do; a temporary would not.
Field textField(const char *key, QString ServiceProfile::*member, const TextRule &rule)
{
    return {key, [member](const ServiceProfile &p) { return p.*member; },
            [member, &rule](ServiceProfile &p, const QString &v) {
                if (!rule.accepts(v))
                    return false;
                p.*member = v;
                return true;
            }};
}

// A code page this program can both read and write: a name it does not know would turn every
// Chinese text of the service into garbage.
Field codePageField(const char *key, QString ServiceProfile::*member)
{
    // The plain text field does the storing; the new setter puts the converter test in front of
    // it, so a name must pass both.
    const Field text = textField(key, member, codePageName);
    return {key, text.get, [member, set = text.set](ServiceProfile &p, const QString &v) {
                const QByteArray name = v.toLatin1();
                if (!QStringDecoder(name.constData()).isValid() || !QStringEncoder(name.constData()).isValid())
                    return false;
                return set(p, v);
            }};
}

// A number from low to high, both included. The text is not kept, only its value: "08000" is
// stored as 8000 and written back as "8000".
Field intField(const char *key, int ServiceProfile::*member, int low, int high)
{
    return {key, [member](const ServiceProfile &p) { return QString::number(p.*member); },
            [member, low, high](ServiceProfile &p, const QString &v) {
                bool ok = false;
                const int n = v.toInt(&ok);
                if (!ok || n < low || n > high)
                    return false;
                p.*member = n;
                return true;
            }};
}

// A comma-separated list of exactly count numbers from 1 to 64. With count 3, "3, 5,4" gives {3,
// 5, 4} and is written back as "3,5,4"; "3,5" has too few parts, and "3,,4" fails on its empty
// part.
Field blocksField(const char *key, QList<int> ServiceProfile::*member, int count)
{
    return {key,
            [member](const ServiceProfile &p) {
                QStringList parts;
                for (int n : p.*member)
                    parts << QString::number(n);
                return parts.join(QLatin1Char(','));
            },
            [member, count](ServiceProfile &p, const QString &v) {
                const QStringList parts = v.split(QLatin1Char(','));
                if (parts.size() != count)
                    return false;
                // Collected apart from the profile, so a bad last part leaves the old list whole.
                QList<int> blocks;
                for (const QString &part : parts) {
                    bool ok = false;
                    const int n = part.trimmed().toInt(&ok);
                    if (!ok || n < 1 || n > 64)
                        return false;
                    blocks << n;
                }
                p.*member = blocks;
                return true;
            }};
}

// Built on the first call and kept for the whole run, so pointers to its entries stay valid. The
// order here is the order of the lines toText() writes. A setting left out of this table can be
// neither read from a profile text nor written to one.
const QList<Field> &fields()
{
    static const QList<Field> all = {
        textField("discovery_host", &ServiceProfile::discoveryHost, hostName),
        intField("discovery_port", &ServiceProfile::discoveryPort, 1, 65535),
        textField("fallback_host", &ServiceProfile::fallbackHost, hostAndPort),
        textField("banner_host", &ServiceProfile::bannerHost, hostName),
        intField("banner_port", &ServiceProfile::bannerPort, 1, 65535),
        textField("shop_url", &ServiceProfile::shopUrl, address),
        textField("service_url", &ServiceProfile::serviceUrl, address),
        textField("salt_a", &ServiceProfile::saltA, letters4),
        textField("salt_b", &ServiceProfile::saltB, letters5),
        textField("chain_word_1", &ServiceProfile::chainWord1, letters7),
        textField("chain_word_2", &ServiceProfile::chainWord2, letters7),
        textField("code_constant", &ServiceProfile::codeConstant, digits3),
        textField("own_account_answer", &ServiceProfile::ownAccountAnswer, lowerAlnum32),
        textField("full_credential_separator", &ServiceProfile::fullCredentialSeparator, hex32),
        textField("user_only_separator", &ServiceProfile::userOnlySeparator, hex32),
        textField("too_many_online_answer", &ServiceProfile::tooManyOnlineAnswer, hex32),
        blocksField("address_blocks", &ServiceProfile::addressBlocks, 3),
        blocksField("credential_blocks_first", &ServiceProfile::credentialBlocksFirst, 2),
        intField("credential_dropped", &ServiceProfile::credentialDropped, 0, 64),
        blocksField("credential_blocks_second", &ServiceProfile::credentialBlocksSecond, 2),
        codePageField("code_page", &ServiceProfile::codePage),
    };
    return all;
}

} // namespace

// These values are assigned directly and do not pass the setters. A changed default must keep to
// its rule in fields(), or fromText() would refuse the text that toText() makes from it.
ServiceProfile ServiceProfile::builtIn()
{
    ServiceProfile p;
    p.discoveryHost = QStringLiteral("netcheck.kelvo.cn");
    p.discoveryPort = 8000;
    p.fallbackHost = QStringLiteral("netcheck2.kelvo.cn:7000");
    p.bannerHost = QStringLiteral("www.kelvo.cn");
    p.bannerPort = 8000;
    p.shopUrl = QStringLiteral("http://www.kelvo.cn/shop/");
    p.serviceUrl = QStringLiteral("http://www.kelvo.cn/kefu/");
    p.saltA = QStringLiteral("kvsa");
    p.saltB = QStringLiteral("kvpsb");
    p.chainWord1 = QStringLiteral("kelvoch");
    p.chainWord2 = QStringLiteral("vazovad");
    p.codeConstant = QStringLiteral("738");
    p.ownAccountAnswer = QStringLiteral("z3zf9xecdk3yxvhtexasili1p3re22d2");
    p.fullCredentialSeparator = QStringLiteral("535c834a6d1380aca2debe565d3bc822");
    p.userOnlySeparator = QStringLiteral("434da27967c216161be0515bb538c173");
    p.tooManyOnlineAnswer = QStringLiteral("7e8d5720891e71212d74c213d0de1fdc");
    p.addressBlocks = {3, 5, 4};
    p.credentialBlocksFirst = {2, 6};
    p.credentialDropped = 3;
    p.credentialBlocksSecond = {4, 3};
    p.codePage = QStringLiteral("GBK");
    return p;
}

// Keys that the text leaves out keep their built-in values, and a key given twice takes the last
// value. error may be null and is written only on failure.
std::optional<ServiceProfile> ServiceProfile::fromText(const QString &text, QString *error)
{
    ServiceProfile profile = builtIn();
    // Each of CR LF, LF and CR ends a line.
    QString unified = text;
    // CR LF has to be replaced first. Otherwise its CR would become a second LF, and each such
    // line would count twice in the line numbers of the messages.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    const QStringList lines = unified.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // "#" marks a comment only at the start of a line; further on it belongs to the value.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Counted from 1 over the whole text, blank and comment lines included, to match what an
        // editor shows.
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        if (eq < 0) {
            if (error)
                *error = where + QStringLiteral("expected key = value");
            return std::nullopt;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        const Field *field = nullptr;
        for (const Field &f : fields())
            if (key == QLatin1String(f.key))
                field = &f;
        if (!field) {
            if (error)
                *error = where + QStringLiteral("unknown key \"%1\"").arg(key);
            return std::nullopt;
        }
        if (!field->set(profile, value)) {
            if (error)
                *error = where + QStringLiteral("bad value for %1").arg(key);
            return std::nullopt;
        }
    }
    return profile;
}

std::optional<ServiceProfile> ServiceProfile::fromFile(const QString &path, QString *error)
{
    const BoundedFile::Result file = BoundedFile::read(path, BoundedFile::profileCap);
    if (!file.ok()) {
        if (error)
            *error = file.error;
        return std::nullopt;
    }
    QString inner;
    auto profile = fromText(QString::fromUtf8(file.data), &inner);
    if (!profile && error)
        *error = path + QStringLiteral(": ") + inner;
    return profile;
}

// Writes each field of the table, also those still at their built-in value. The heading starts
// with "#", so fromText() skips it when the text is read back.
QString ServiceProfile::toText() const
{
    QString out = QStringLiteral("# Kelvo service profile\n");
    for (const Field &f : fields())
        out += QLatin1String(f.key) + QStringLiteral(" = ") + f.get(*this) + QLatin1Char('\n');
    return out;
}

QString ServiceProfile::discoveryAddress() const
{
    // Host and port without a scheme: "h" and 8000 give "h:8000".
    return discoveryHost + QLatin1Char(':') + QString::number(discoveryPort);
}

QString ServiceProfile::bannerAddress() const
{
    return bannerHost + QLatin1Char(':') + QString::number(bannerPort);
}
