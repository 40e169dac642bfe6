#include "app/ConnectionControl.h"

#include "app/EngineAssembly.h"
#include "connection/ConnectionEngine.h"
#include "connection/ConnectionFormats.h"
#include "connection/IpChanger.h"
#include "platform/Platform.h"

#include <QDateTime>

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
    const QString line = idle || connection.target().lineName.isEmpty() ? catalogue.currentLine()
                                                                         : connection.target().lineName;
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
    }
    return s;
}

ControlAnswer ConnectionControl::changeIp()
{
    const IpChangeOutcome outcome = m_engine.ipChanger().oneKeyChange();
    return {outcome.done, outcome.text};
}

ControlAnswer ConnectionControl::disconnect()
{
    ConnectionEngine &connection = m_engine.connection();
    const bool wasIdle = connection.phase() == ConnectionEngine::Phase::Idle;
    connection.disconnectLine();
    if (m_afterDisconnect)
        m_afterDisconnect();
    return {true, wasIdle ? QStringLiteral("not connected; nothing to disconnect") : QStringLiteral("disconnected")};
}

ControlAnswer ConnectionControl::showWindow()
{
    if (!m_showWindow)
        return ControlTarget::showWindow();
    m_showWindow();
    return {true, QStringLiteral("shown")};
}
