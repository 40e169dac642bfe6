#include "service/ServiceProfile.h"

#include "core/BoundedFile.h"

#include <QRegularExpression>

#include <functional>

namespace {

using Setter = std::function<bool(ServiceProfile &, const QString &)>;
using Getter = std::function<QString(const ServiceProfile &)>;

struct Field {
    const char *key;
    Getter get;
    Setter set;
};

bool matches(const QString &value, const char *pattern)
{
    return QRegularExpression(QLatin1String(pattern)).match(value).hasMatch();
}

Field textField(const char *key, QString ServiceProfile::*member, const char *pattern = "^\\S.*$")
{
    return {key, [member](const ServiceProfile &p) { return p.*member; },
            [member, pattern](ServiceProfile &p, const QString &v) {
                if (!matches(v, pattern))
                    return false;
                p.*member = v;
                return true;
            }};
}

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

const QList<Field> &fields()
{
    static const QList<Field> all = {
        textField("discovery_host", &ServiceProfile::discoveryHost, "^[^\\s:/]+$"),
        intField("discovery_port", &ServiceProfile::discoveryPort, 1, 65535),
        textField("fallback_host", &ServiceProfile::fallbackHost, "^[^\\s/]+$"),
        textField("banner_host", &ServiceProfile::bannerHost, "^[^\\s:/]+$"),
        intField("banner_port", &ServiceProfile::bannerPort, 1, 65535),
        textField("shop_url", &ServiceProfile::shopUrl, "^\\S+$"),
        textField("service_url", &ServiceProfile::serviceUrl, "^\\S+$"),
        textField("salt_a", &ServiceProfile::saltA, "^[a-z]{4}$"),
        textField("salt_b", &ServiceProfile::saltB, "^[a-z]{5}$"),
        textField("chain_word_1", &ServiceProfile::chainWord1, "^[a-z]{7}$"),
        textField("chain_word_2", &ServiceProfile::chainWord2, "^[a-z]{7}$"),
        textField("code_constant", &ServiceProfile::codeConstant, "^[0-9]{3}$"),
        textField("own_account_answer", &ServiceProfile::ownAccountAnswer, "^[a-z0-9]{32}$"),
        textField("full_credential_separator", &ServiceProfile::fullCredentialSeparator, "^[0-9a-f]{32}$"),
        textField("user_only_separator", &ServiceProfile::userOnlySeparator, "^[0-9a-f]{32}$"),
        textField("too_many_online_answer", &ServiceProfile::tooManyOnlineAnswer, "^[0-9a-f]{32}$"),
        blocksField("address_blocks", &ServiceProfile::addressBlocks, 3),
        blocksField("credential_blocks_first", &ServiceProfile::credentialBlocksFirst, 2),
        intField("credential_dropped", &ServiceProfile::credentialDropped, 0, 64),
        blocksField("credential_blocks_second", &ServiceProfile::credentialBlocksSecond, 2),
        textField("code_page", &ServiceProfile::codePage, "^[A-Za-z0-9_.:-]+$"),
    };
    return all;
}

} // namespace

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
    p.fullCredentialSeparator = QStringLiteral("533a739ab1bd90803d04c03f38f4bd70");
    p.userOnlySeparator = QStringLiteral("434da27967c216161be0515bb538c173");
    p.tooManyOnlineAnswer = QStringLiteral("7e8d5720891e71212d74c213d0de1fdc");
    p.addressBlocks = {3, 5, 4};
    p.credentialBlocksFirst = {2, 6};
    p.credentialDropped = 3;
    p.credentialBlocksSecond = {4, 3};
    p.codePage = QStringLiteral("GBK");
    return p;
}

std::optional<ServiceProfile> ServiceProfile::fromText(const QString &text, QString *error)
{
    ServiceProfile profile = builtIn();
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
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

QString ServiceProfile::toText() const
{
    QString out = QStringLiteral("# Kelvo service profile\n");
    for (const Field &f : fields())
        out += QLatin1String(f.key) + QStringLiteral(" = ") + f.get(*this) + QLatin1Char('\n');
    return out;
}

QString ServiceProfile::discoveryAddress() const
{
    return discoveryHost + QLatin1Char(':') + QString::number(discoveryPort);
}

QString ServiceProfile::bannerAddress() const
{
    return bannerHost + QLatin1Char(':') + QString::number(bannerPort);
}
