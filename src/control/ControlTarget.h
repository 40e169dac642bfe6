#pragma once

#include <QString>

#include <functional>

// What "kelvo-cli status" shows of a running client.
struct ControlStatus {
    QString state;          // e.g. "connected", "disconnected", "dialling"
    QString line;           // area and line name of the current line
    QString currentIp;      // the public address the service reported
    QString traffic;        // kilobytes sent and received so far
    QString onlineTime;     // "hh:nn:ss" online, as the window counts it
    QString lastChange;     // how the last IP change ended; empty before the first
    QString ipv6Protection; // "active", "off", … (empty: not told)
    QString dns;            // which name servers the tunnel uses; empty while none is up
    QString killSwitch;     // "active", "active, blocking: …", "off", …

    // One "Name: value" line each.
    QString toText() const;
};

// The answer to a command: done, or refused with the reason the user sees (the "too frequent"
// warning of the one-key change, "not connected").
struct ControlAnswer {
    bool done = true;
    QString text;
    int failStatus = 1; // the caller's exit status when not done
};

// The exit statuses of "kelvo-cli change-ip" beyond 0 (a verified change) and 1 (refused: the
// lock holds, a change runs already, no line is connected, the one-key change is off).
namespace ChangeIpStatus {
constexpr int notChanged = 6;  // every line tried, none came up with a new address
constexpr int notVerified = 7; // a new line is up, but the service did not tell its address
constexpr int stopped = 8;     // the change was stopped (disconnect, another connect, a quit, cleaning)
constexpr int noOutcome = 9;   // kelvo-cli stopped waiting; the change goes on
} // namespace ChangeIpStatus

// What the control channel asks of the running client. The owner of the connection engine
// implements it; the calls come on the main thread and may wait while handling events.
class ControlTarget
{
public:
    virtual ~ControlTarget() = default;
    virtual ControlStatus status() = 0;
    // The one-key IP change; refused with its warning while the change lock holds. answer is
    // called once: with the outcome when the change has ended (wait), or once it has begun.
    virtual void changeIp(bool wait, std::function<void(const ControlAnswer &)> answer) = 0;
    virtual ControlAnswer disconnect() = 0;
    // Brings the main window forward (a second start of the program asks for this).
    virtual ControlAnswer showWindow() { return {false, QStringLiteral("this client has no window")}; }
};
