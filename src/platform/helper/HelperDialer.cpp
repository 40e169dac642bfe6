/*
 * Turns each dialer call into a request over the shared helper connection and reads the JSON
 * answer back into the dialer's types. dial() and activeDial() note the link a handle came from;
 * the calls that take a handle check that note through live() first and answer from here when the
 * link has changed. writeEntry(), setCredentials() and dial() rewrite the text behind
 * lastErrorText(), so it must be read before the next of them runs. Numbers in an answer are
 * checked for type and range, with a fallback for those that do not pass.
 */
#include "platform/helper/HelperDialer.h"

#include "core/Ipv4.h"
#include "platform/helper/HelperConnection.h"
#include "platform/helper/HelperProtocol.h"

using namespace HelperProtocol;

namespace {

// The entry store's error: what a dial gets when the helper refused or could not be asked.
constexpr int kHelperRefused = 621;

// A JSON number is a double, which is exact for whole numbers up to 2^53. The handles taken from
// answers here stop at 2^52, so they cross back unchanged.
QJsonObject handleArgs(DialHandle handle)
{
    return {{QStringLiteral("handle"), static_cast<double>(handle)}};
}

} // namespace

HelperDialer::HelperDialer(HelperConnection &helper)
    : m_helper(helper)
{
}

bool HelperDialer::live(DialHandle handle)
{
    const quint64 link = m_links.value(handle);
    // value() gives 0 for a handle that was never recorded. The first test keeps such a handle
    // from matching if link() were 0 as well.
    if (link != 0 && link == m_helper.link())
        return true;
    // A stale note is dropped on the first question about it. dial() or activeDial() can record
    // the same number again for a later link.
    m_links.remove(handle);
    return false;
}

void HelperDialer::setTunnelsLostNotice(std::function<void()> notice)
{
    m_helper.setEndListener(std::move(notice));
}

int HelperDialer::code(const QString &op, const QJsonObject &args)
{
    const HelperConnection::Answer answer = m_helper.call(op, args);
    if (!answer.ok) {
        m_lastError = answer.error;
        return kHelperRefused;
    }
    // An answer without an "error" string leaves the text empty, which also clears the reason of
    // an earlier call.
    const QJsonObject result = answer.result.toObject();
    m_lastError = result.value(QLatin1String("error")).toString();
    // A missing, fractional or out-of-range code becomes 621, so a malformed answer never reads as
    // 0: 0 stays 0, while 1.5 gives 621.
    return static_cast<int>(integer(result.value(QLatin1String("code")), INT_MIN, INT_MAX).value_or(kHelperRefused));
}

int HelperDialer::writeEntry(const DialEntry &entry)
{
    return code(Op::WriteEntry, {{QStringLiteral("entry"), toJson(entry)}});
}

int HelperDialer::setCredentials(const QString &entryName, const DialCredentials &credentials)
{
    // The credentials are bytes as the service sent them (any code page): they cross in base64.
    // The request's bytes are wiped once sent (HelperConnection::call).
    QByteArray user = credentials.userName.toBase64();
    QByteArray password = credentials.password.toBase64();
    // Base64 is plain ASCII, so the Latin-1 conversion loses nothing whatever bytes the
    // credentials hold.
    const int result = code(Op::SetCredentials, {{QStringLiteral("entry"), entryName},
                                                 {QStringLiteral("user"), QString::fromLatin1(user)},
                                                 {QStringLiteral("password"), QString::fromLatin1(password)}});
    user.fill(0);
    password.fill(0);
    return result;
}

bool HelperDialer::entryExists(const QString &entryName)
{
    // toBool() is false for every result that is not a JSON true. The stored error text is left as
    // it was.
    return m_helper.call(Op::EntryExists, {{QStringLiteral("entry"), entryName}}).result.toBool();
}

void HelperDialer::deleteEntry(const QString &entryName)
{
    m_helper.call(Op::DeleteEntry, {{QStringLiteral("entry"), entryName}});
}

// The handle pointer must not be null. It is set to 0 before the call, so each failure path leaves
// the caller with no handle. code() is not used here because the cause and the handle are needed
// from the same answer.
int HelperDialer::dial(const QString &entryName, DialHandle *handle)
{
    *handle = 0;
    const HelperConnection::Answer answer = m_helper.call(Op::Dial, {{QStringLiteral("entry"), entryName}});
    if (!answer.ok) {
        m_lastError = answer.error;
        // Cleared so that the cause of an earlier dial is not paired with this refusal's text.
        m_lastCause = {};
        return kHelperRefused;
    }
    const QJsonObject result = answer.result.toObject();
    m_lastError = result.value(QLatin1String("error")).toString();
    m_lastCause = DialCause::fromJson(result.value(QLatin1String("cause")));
    const int code = static_cast<int>(
        integer(result.value(QLatin1String("code")), INT_MIN, INT_MAX).value_or(kHelperRefused));
    // The handle is read only when the code is 0. One that is missing, negative or above 2^52
    // reads as 0, which is not recorded below.
    if (code == 0)
        *handle = static_cast<DialHandle>(integer(result.value(QLatin1String("handle")), 0, qint64(1) << 52).value_or(0));
    // Without this note live() would turn the new handle down and status() would report no
    // connection.
    if (*handle != 0)
        m_links.insert(*handle, m_helper.link());
    return code;
}

DialStatus HelperDialer::status(DialHandle handle)
{
    // The reason goes out in the status itself; the texts kept for lastErrorText() and
    // lastErrorCause() do not change here.
    if (!live(handle))
        return {DialState::NoConnection, QStringLiteral("the network helper that ran the dial has gone"), {}};
    const HelperConnection::Answer answer = m_helper.call(Op::DialStatus, handleArgs(handle));
    if (!answer.ok)
        return {DialState::NoConnection, answer.error, {}};
    const QJsonObject result = answer.result.toObject();
    // A state that is missing or not a whole number reads as NoConnection, so an unreadable answer
    // does not pass for a dial still in progress.
    return {static_cast<int>(
                integer(result.value(QLatin1String("state")), INT_MIN, INT_MAX).value_or(DialState::NoConnection)),
            result.value(QLatin1String("text")).toString(), DialCause::fromJson(result.value(QLatin1String("cause")))};
}

// Finds a dial this object may not have made. Recording its handle against the present link lets
// status(), hangUp() and the other calls accept it as if dial() had returned it. The entry name is
// optional, so a null pointer is allowed.
DialHandle HelperDialer::activeDial(QString *entryName)
{
    const QJsonObject result = m_helper.call(Op::ActiveDial).result.toObject();
    if (entryName)
        *entryName = result.value(QLatin1String("entry")).toString();
    const auto handle =
        static_cast<DialHandle>(integer(result.value(QLatin1String("handle")), 0, qint64(1) << 52).value_or(0));
    if (handle != 0)
        m_links.insert(handle, m_helper.link());
    return handle;
}

bool HelperDialer::hangUp(DialHandle handle, int waitMs)
{
    if (!live(handle))
        return true; // ended with the helper that ran it
    QJsonObject args = handleArgs(handle);
    args.insert(QStringLiteral("waitMs"), waitMs);
    // The number handed to call() is 30000 above the wait the helper is asked for: a waitMs of
    // 5000 passes 35000.
    return m_helper.call(Op::HangUp, args, waitMs + 30000).result.toBool();
}

DialProjection HelperDialer::projection(DialHandle handle)
{
    if (!live(handle))
        return {};
    const QJsonObject r = m_helper.call(Op::Projection, handleArgs(handle)).result.toObject();
    DialProjection p{r.value(QLatin1String("interfaceName")).toString(),
                     r.value(QLatin1String("localAddress")).toString(),
                     r.value(QLatin1String("remoteAddress")).toString(),
                     {}};
    // The tunnel's name servers end up in the computer's DNS: only addresses, at most two.
    for (const QString &server : strings(r.value(QLatin1String("dnsServers"))).value_or(QStringList())) {
        if (Ipv4::parse(server) && p.dnsServers.size() < 2)
            p.dnsServers << server;
    }
    return p;
}

DialCounters HelperDialer::counters(DialHandle handle)
{
    if (!live(handle))
        return {};
    const QJsonObject r = m_helper.call(Op::Counters, handleArgs(handle)).result.toObject();
    // Up to 2^53 a double holds every whole number exactly. A count above it reads as 0, and each
    // of the two counts falls back by itself.
    const qint64 most = qint64(1) << 53;
    return {static_cast<quint64>(integer(r.value(QLatin1String("sent")), 0, most).value_or(0)),
            static_cast<quint64>(integer(r.value(QLatin1String("received")), 0, most).value_or(0))};
}

void HelperDialer::resetCounters(DialHandle handle)
{
    if (!live(handle))
        return;
    m_helper.call(Op::ResetCounters, handleArgs(handle));
}
