#pragma once

#include <QString>

// What the connection shows, for the window (and kelvo-cli) to bind: the main window's labels,
// the status-bar panels and the controls of the connect lock. Texts are already in the current
// language; "red" is the highlighted colour, otherwise the normal window-text colour.
struct ConnectionView {
    QString statuslabel; // empty until the first connect: the window keeps its idle text
    bool statuslabelRed = false;
    QString linelabel;
    bool linelabelRed = false;
    QString datalabel;
    bool datalabelRed = false;
    QString localiplabel; // blue text when set
    QString statusPanel1; // first panel of StatusBar1
    QString statusPanel2; // second panel: the traffic line
    QString ipChangeOutcome; // the last IP change's outcome, kept until the next change ends
    // "DNS is not protected" while a tunnel is up with neither a preset nor the server's own name
    // servers (look-ups go to the local network's servers); empty otherwise.
    QString dnsWarning;
    // The connect lock: the line choice, protocol, speed-test and route controls and the line
    // table are disabled while it holds.
    bool controlsLocked = false;
    bool btnConnEnabled = true;
    bool btnDisconnEnabled = false;
    bool connected = false;

    bool operator==(const ConnectionView &) const = default;
};
