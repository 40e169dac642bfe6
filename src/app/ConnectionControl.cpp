/*
 * Answers control requests by reading or driving the parts of a running engine and turning the
 * outcome into text and status values. Status is gathered fresh on each request from the
 * connection, the line catalogue, the dialer, the leak protection and the last IP change. An IP
 * change either answers at once or, when the caller waits, once the changer reports its end
 * through a signal. Disconnecting and showing the window also run hooks the front end may have
 * installed.
 */
#include "app/ConnectionControl.h"

#include "app/EngineAssembly.h"
#include "connection/ConnectionEngine.h"
#include "connection/ConnectionFormats.h"
#include "connection/IpChanger.h"
#include "netconfig/NetworkConfig.h"
#include "platform/Platform.h"

#include <QDateTime>

#include <memory>

namespace {

// What kelvo-cli change-ip prints and exits with for the outcome of a change.
ControlAnswer answerFor(const IpChangeResult &result, int langmode)
{
    ControlAnswer a;
    a.text = result.text + QLatin1Char('\n');
    // A stopped change gives just its message; the other outcomes also list the addresses, the
    // line and the number of lines tried.
    if (result.kind != IpChangeResult::Kind::Stopped) {
        a.text += QStringLiteral("Old IP: %1\nNew IP: %2\nLine: %3\nLines tried: %4\n")
                      .arg(result.oldIp, result.newIp, result.line)
                      .arg(result.tried);
    }
    // The lines the change stepped past, with the message each would have shown.
    if (!result.refused.isEmpty())
        a.text += IpChangeTexts::refusedLines(langmode, result.refused)
                      .replace(QStringLiteral("\r\n"), QStringLiteral("\n")) +
                  QLatin1Char('\n');
    // failStatus is set for the three unsuccessful kinds alone; a successful change leaves it at
    // its default.
    switch (result.kind) {
    case IpChangeResult::Kind::Changed:
        a.done = true;
        break;
    case IpChangeResult::Kind::NotChanged:
        a.done = false;
        a.failStatus = ChangeIpStatus::notChanged;
        break;
    case IpChangeResult::Kind::NotVerified:
        a.done = false;
        a.failStatus = ChangeIpStatus::notVerified;
        break;
    case IpChangeResult::Kind::Stopped:
        a.done = false;
        a.failStatus = ChangeIpStatus::stopped;
        break;
    }
    return a;
}

// "preset (119.29.29.29, 182.254.116.116)", "tunnel (10.64.0.53)" or the warning.
QString dnsLine(const DnsInForce &dns, int langmode)
{
    // With protection off the status has no DNS text at all, while NotProtected gives the warning
    // in place of a server list.
    if (dns.protection == DnsProtection::Off)
        return {};
    if (dns.protection == DnsProtection::NotProtected)
        return dnsWarningText(langmode, dns.protection);
    return QStringLiteral("%1 (%2)").arg(dnsProtectionName(dns.protection), dns.servers.join(QStringLiteral(", ")));
}

} // namespace

QString ConnectionControl::stateName(ConnectionEngine::Phase phase)
{
    switch (phase) {
    case ConnectionEngine::Phase::Idle:
        return QStringLiteral("disconnected");
    case ConnectionEngine::Phase::Preparing:
        return QStringLiteral("preparing");
    case ConnectionEngine::Phase::Dialling:
        return QStringLiteral("dialling");
    case ConnectionEngine::Phase::Connected:
        return QStringLiteral("connected");
    case ConnectionEngine::Phase::Disconnecting:
        return QStringLiteral("disconnecting");
    }
    return {};
}

ConnectionControl::ConnectionControl(EngineAssembly &engine)
    : m_engine(engine)
{
}

ControlStatus ConnectionControl::status()
{
    ConnectionEngine &connection = m_engine.connection();
    const LineCatalogue &catalogue = m_engine.lines().catalogue();
    const bool idle = connection.phase() == ConnectionEngine::Phase::Idle;
    ControlStatus s;
    s.state = stateName(connection.phase());
    // While a connection is being made or is up, its own target names the line, because the
    // catalogue's current line need not be the one dialled. Idle, or with no name in the target,
    // the catalogue's line is used.
    const QString line = idle || connection.target().lineName.isEmpty() ? catalogue.currentLine()
                                                                         : connection.target().lineName;
    // An area "A" with line "B" gives "A / B"; without an area the line stands alone.
    s.line = catalogue.currentArea().isEmpty() ? line : catalogue.currentArea() + QStringLiteral(" / ") + line;
    if (connection.connected()) {
        s.currentIp = m_engine.session().currentip;
        // Both taken now: the window's traffic line is up to four seconds old and carries a clock
        // of its own, which would disagree with the online time beside it.
        const DialCounters counters = m_engine.platform().dialer->counters(connection.connhandle());
        s.traffic = QStringLiteral("%1KB sent, %2KB received")
                        .arg(ConnectionFormats::kilobytes(counters.bytesSent),
                             ConnectionFormats::kilobytes(counters.bytesReceived));
        s.onlineTime = ConnectionFormats::onlineTime(connection.connecttime().msecsTo(QDateTime::currentDateTime()));
        s.dns = dnsLine(connection.dnsInForce(), m_engine.session().langmode);
    }
    protectionLines(s);
    // Reported in any phase, so the outcome of the last change can still be read after the
    // connection has gone.
    if (const auto &last = m_engine.ipChanger().lastResult()) {
        s.lastChange = last->text;
        if (!last->line.isEmpty())
            s.lastChange += QStringLiteral(" (line %1)").arg(last->line);
    }
    return s;
}

void ConnectionControl::protectionLines(ControlStatus &s)
{
    const ConnectionSettings &wanted = m_engine.connection().settings();
    const LeakProtection &protection = m_engine.network().protection();
    // Compares what the settings ask for with what is in force. Before protection is engaged, a
    // wanted option is announced for the next connect. Once engaged, the real state wins: an
    // option switched off in the settings but still in force reads as active, and one asked for
    // but not in force shows the problem.
    const auto line = [&](bool asked, bool inForce, const QString &active) {
        if (!protection.engaged())
            return asked ? QStringLiteral("on, from the next connect") : QStringLiteral("off");
        if (inForce)
            return active;
        return asked ? QStringLiteral("not in force: %1").arg(protection.problem()) : QStringLiteral("off");
    };
    s.ipv6Protection = line(wanted.ipv6block, protection.ipv6Protected(), QStringLiteral("active"));
    s.killSwitch = line(wanted.killswitch, protection.killSwitchOn(),
                        protection.blocking() ? QStringLiteral("active, blocking: waiting for the tunnel")
                                              : QStringLiteral("active"));
}

void ConnectionControl::changeIp(bool wait, std::function<void(const ControlAnswer &)> answer)
{
    IpChanger &changer = m_engine.ipChanger();
    const int mode = m_engine.session().langmode;
    // Each path through this method calls answer once, either before it returns or, for a waiting
    // caller, possibly later from the signal. These two refusals come first, so no change is
    // started for them.
    if (changer.changeRunning())
        return answer({false, IpChangeTexts::alreadyRunning(mode)});
    // A locked changer passes this check even without a connection; oneKeyChange() then decides
    // what to answer.
    if (!changer.locked() && !m_engine.connection().connected())
        return answer({false, IpChangeTexts::notConnected(mode)});
    // Without waiting, the answer tells how the request was received, not how the change ended.
    if (!wait) {
        const IpChangeOutcome outcome = changer.oneKeyChange();
        return answer({outcome.done, outcome.text});
    }
    // The outcome may come before oneKeyChange returns (a change that ends before its dial).
    struct Pending {
        bool answered = false;
        QMetaObject::Connection ended;
    };
    // Shared because the slot can run after this function has returned, and both need the same
    // flag and connection handle. The slot is connected before the change starts, or an outcome
    // reported during oneKeyChange() would be missed.
    auto pending = std::make_shared<Pending>();
    pending->ended = QObject::connect(&changer, &IpChanger::changeEnded, &changer,
                                      [pending, answer, mode](const IpChangeResult &result) {
                                          // Makes the slot single-use; otherwise the next change
                                          // would answer this old request again.
                                          QObject::disconnect(pending->ended);
                                          pending->answered = true;
                                          answer(answerFor(result, mode));
                                      });
    const IpChangeOutcome outcome = changer.oneKeyChange();
    // Handles a change that was refused without changeEnded being emitted. If the signal already
    // came, the caller has its answer and a second one must not follow; if the change was
    // accepted, the slot stays connected and answers later.
    if (!outcome.done && !pending->answered) {
        QObject::disconnect(pending->ended);
        answer({outcome.done, outcome.text});
    }
}

ControlAnswer ConnectionControl::disconnect()
{
    ConnectionEngine &connection = m_engine.connection();
    // Read before disconnectLine(), which can change the phase, so the answer can tell a real
    // disconnect from one with nothing to do. Both count as done, and the hook runs in both cases,
    // before the answer is returned.
    const bool wasIdle = connection.phase() == ConnectionEngine::Phase::Idle;
    connection.disconnectLine();
    if (m_afterDisconnect)
        m_afterDisconnect();
    return {true, wasIdle ? QStringLiteral("not connected; nothing to disconnect") : QStringLiteral("disconnected")};
}

ControlAnswer ConnectionControl::showWindow()
{
    // Without a hook the base class gives the answer.
    if (!m_showWindow)
        return ControlTarget::showWindow();
    m_showWindow();
    return {true, QStringLiteral("shown")};
}
