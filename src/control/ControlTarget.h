#pragma once

#include <QString>

// What "kelvo-cli status" shows of a running client.
struct ControlStatus {
    QString state;      // e.g. "connected", "disconnected", "dialling"
    QString line;       // area and line name of the current line
    QString currentIp;  // the public address the service reported
    QString traffic;    // kilobytes sent and received so far
    QString onlineTime; // "hh:nn:ss" online, as the window counts it

    // One "Name: value" line each.
    QString toText() const;
};

// The answer to a command: done, or refused with the reason the user sees (the "too frequent"
// warning of the one-key change, "not connected").
struct ControlAnswer {
    bool done = true;
    QString text;
};

// What the control channel asks of the running client. The owner of the connection engine
// implements it; the calls come on the main thread and may wait while handling events.
class ControlTarget
{
public:
    virtual ~ControlTarget() = default;
    virtual ControlStatus status() = 0;
    // The one-key IP change; refused with its warning while the change lock holds.
    virtual ControlAnswer changeIp() = 0;
    virtual ControlAnswer disconnect() = 0;
    // Brings the main window forward (a second start of the program asks for this).
    virtual ControlAnswer showWindow() { return {false, QStringLiteral("this client has no window")}; }
};
