#include "app/ConnectionControl.h"

#include "app/EngineAssembly.h"
#include "connection/ConnectionEngine.h"
#include "connection/ConnectionFormats.h"
#include "connection/IpChanger.h"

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
        s.traffic = connection.view().datalabel;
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
