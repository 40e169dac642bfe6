#include "connection/ConnectSteps.h"

#include "connection/ConnectionFormats.h"
#include "connection/ConnectionSettings.h"
#include "connection/ConnectionTarget.h"
#include "connection/ConnectionTexts.h"
#include "core/AppContext.h"
#include "core/Helpers.h"
#include "core/Ipv4.h"
#include "core/MessagePresenter.h"
#include "netconfig/NetworkConfig.h"
#include "platform/Platform.h"
#include "service/HttpTransport.h"
#include "service/LineAuthorisation.h"
#include "service/ServiceProfile.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcConnection) // ConnectionEngine.cpp

namespace {

// The dial's code for a server that cannot be reached by its name or address.
constexpr int kServerUnusable = 868;

} // namespace

ConnectSteps::ConnectSteps(AppContext &app, NetworkConfig &network, Owner &owner)
    : m_app(app)
    , m_network(network)
    , m_dialer(app.platform().dialer.get())
    , m_l2tp(app, app.platform().l2tp.get())
    , m_owner(owner)
{
}

void ConnectSteps::refuse(ConnectFailure::Cause cause, int code, const QString &text)
{
    if (!m_owner.holdsMessages())
        m_app.messages().show({Message::Kind::Information, m_app.title(), text});
    m_owner.abandonConnect();
    m_owner.failConnect(cause, code, text, true);
}

bool ConnectSteps::usableServer(const QString &address) const
{
    const auto value = Ipv4::parse(address);
    if (!value)
        return false;
    return Ipv4::isUnicastHost(*value) || (Ipv4::isLoopback(*value) && m_dialer && m_dialer->acceptsLoopbackServers());
}

bool ConnectSteps::accountAndLineUsable(const ConnectionTarget &target, bool refuseExpired)
{
    using Cause = ConnectFailure::Cause;
    if (refuseExpired && m_app.session.accountexpired == QLatin1String("2")) {
        refuse(Cause::AccountExpired, 0, ConnectionTexts::accountExpired(m_app.session.langmode));
        return false;
    }
    if (!target.lineFound) {
        refuse(Cause::LineMissing, 0, ConnectionTexts::lineMissing(m_app.session.langmode));
        return false;
    }
    return true;
}

bool ConnectSteps::networkMayChange()
{
    const NetworkAccess access = m_app.platform().networkAccess();
    if (access.granted())
        return true;
    const int mode = m_app.session.langmode;
    const QString text =
        access.kind == NetworkAccess::Kind::HelperRefused  ? ConnectionTexts::networkHelperRefused(mode, access.reason)
        : access.kind == NetworkAccess::Kind::HelperUnused ? ConnectionTexts::networkHelperUnused(mode)
                                                           : ConnectionTexts::networkHelperMissing(mode);
    qCDebug(lcConnection) << "the network may not be changed:" << int(access.kind) << access.reason;
    refuse(ConnectFailure::Cause::NetworkAccess, 0, text);
    return false;
}

bool ConnectSteps::prepareNetwork(const QString &server, const ConnectionSettings &settings)
{
    // A line address that cannot be a server is refused before anything changes, as a server
    // name that does not resolve is. A name that does not resolve yet (with the block, name lookup
    // needs the DNS host routes the preparation makes) is looked at again below.
    QString address;
    const bool resolved = resolvehost(server, address);
    if ((resolved && !usableServer(address)) || (!resolved && Ipv4::isOtherNumericForm(server))) {
        qCDebug(lcConnection) << "the line's server" << server << "cannot be a server";
        m_owner.dialFailed(kServerUnusable, {});
        return false;
    }

    // Routes first: the server and the DNS servers stay reachable outside the tunnel. The
    // direct route belongs to the global mode, the only one the selector offers.
    bool unusable = false;
    m_network.routes().prepareBeforeDial(settings.routetype == 0 ? m_app.session.directip : QString(),
                                         settings.stoplocalcheck, m_network.dns().localdns(), [&] {
                                             QString resolvedNow;
                                             if (!resolvehost(server, resolvedNow))
                                                 return QString();
                                             unusable = !usableServer(resolvedNow);
                                             return unusable ? QString() : resolvedNow;
                                         });
    if (unusable) {
        m_owner.dialFailed(kServerUnusable, {});
        return false;
    }
    return true;
}

bool ConnectSteps::prepareL2tp(quint64 serial)
{
    const auto ready = m_l2tp.check([this](const QString &status) { m_owner.showRedStatus(status); });
    if (!m_owner.stillPreparing(serial))
        return false; // disconnected (or quitting) while the services restarted
    if (ready == L2tpPreparation::Result::Unsupported) {
        refuse(ConnectFailure::Cause::L2tpUnsupported, 0, ConnectionTexts::l2tpUnsupported(m_app.session.langmode));
        return false;
    }
    return true;
}

QString ConnectSteps::checkcode() const
{
    const Session &session = m_app.session;
    const QString authchain1 = deriveAuthchain1(session.usertoken, session.passtoken, m_app.profile());
    return deriveCheckcode(authchain1, deriveAuthchain2(authchain1, m_app.profile()), m_app.profile());
}

bool ConnectSteps::chooseCredentials(const ConnectionTarget &target, const QString &checkcode, quint64 serial,
                                     DialCredentials &credentials, bool &ownaccount)
{
    using Cause = ConnectFailure::Cause;
    const Session &session = m_app.session;
    const int mode = session.langmode;
    // The tunnel gets bytes: the account's own name and password in the service's code page, as
    // the login sent them; what the line authorisation hands out exactly as the service sent it
    // (its decoded texts hold one byte in each character).
    const HttpTransport transport(m_app.profile().codePage);
    const auto handedOut = [](const QString &decoded) { return decoded.toLatin1(); };
    if (const auto user = ConnectionFormats::ownUserForKind(target.kind, session.loginuser)) {
        credentials = {transport.encode(*user), transport.encode(session.loginpass)};
        ownaccount = true;
        return true;
    }
    const LineCredentials answer =
        requestLineAuthorisation(session, target.server, checkcode, m_app.profile(), transport);
    if (!m_owner.stillPreparing(serial))
        return false; // disconnected (or quitting) while the service was asked
    switch (answer.kind) {
    case LineCredentials::Kind::NoAnswer: {
        m_owner.abandonConnect();
        const QString text = LineCredentials::noAnswerStatus(mode);
        m_owner.showStatusText(text);
        m_owner.failConnect(Cause::AuthorisationNoAnswer, 0, text, false);
        return false;
    }
    case LineCredentials::Kind::Unusable: {
        refuse(Cause::AuthorisationRefused, 0, LineCredentials::unusableMessage(mode));
        return false;
    }
    case LineCredentials::Kind::Full:
        credentials = {handedOut(answer.userName), handedOut(answer.password)};
        break;
    case LineCredentials::Kind::UserOnly:
        credentials = {handedOut(answer.userName), transport.encode(answer.password)};
        break;
    case LineCredentials::Kind::OwnAccount:
        credentials = {transport.encode(answer.userName), transport.encode(answer.password)};
        break;
    }
    ownaccount = answer.ownaccount;
    return true;
}

bool ConnectSteps::writeEntry(const QString &name, const ConnectionTarget &target, const DialCredentials &credentials)
{
    const int mode = m_app.session.langmode;
    DialEntry entry;
    entry.name = name;
    entry.server = target.server;
    entry.protocol = target.protocol;
    entry.deviceName = ConnectionFormats::deviceName(target.protocol, mode);
    // 128-bit encryption is a PPTP choice; L2TP keeps the optional set.
    entry.requireMaxEncryption = target.encrypt128 && target.protocol == DialProtocol::Pptp;

    int written = m_dialer ? m_dialer->writeEntry(entry) : -1;
    if (written == 0)
        written = m_dialer->setCredentials(name, credentials);
    if (written != 0) {
        refuse(ConnectFailure::Cause::EntryNotWritten, written, ConnectionTexts::connectionHelp(mode));
        return false;
    }
    return true;
}
