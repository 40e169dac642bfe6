#pragma once

#include "connection/ConnectionEngine.h"
#include "control/ControlTarget.h"

#include <functional>

class EngineAssembly;

// What the control channel reaches in a running client (kelvo or kelvo-cli connect): the state of
// its connection engine, the one-key IP change, its disconnect and, for the window, showing it.
class ConnectionControl : public ControlTarget
{
public:
    explicit ConnectionControl(EngineAssembly &engine);

    // "disconnected", "preparing", "dialling", "connected", "disconnecting".
    static QString stateName(ConnectionEngine::Phase phase);

    // Runs after a disconnect asked for over the channel (kelvo-cli connect then ends).
    void setAfterDisconnect(std::function<void()> hook) { m_afterDisconnect = std::move(hook); }
    // Brings the window forward; without it "show" is refused (kelvo-cli connect has none).
    void setShowWindow(std::function<void()> hook) { m_showWindow = std::move(hook); }

    ControlStatus status() override;
    void changeIp(bool wait, std::function<void(const ControlAnswer &)> answer) override;
    ControlAnswer disconnect() override;
    ControlAnswer showWindow() override;

private:
    // Whether IPv6 protection and the kill switch are in force, and why not.
    void protectionLines(ControlStatus &s);

    EngineAssembly &m_engine;
    std::function<void()> m_afterDisconnect;
    std::function<void()> m_showWindow;
};
