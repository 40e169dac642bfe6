#pragma once

#include <QString>

// The user's options that the connection reads, set by the owner from the settings object.
// Texts as stored ("30"); whether a text is a usable number is decided where it is used.
struct ConnectionSettings {
    bool stoplocalcheck = false; // block the local network while connecting
    bool redialcheck = false;    // redial after a drop
    QString redialtime;          // seconds between drop checks after a redial
    bool aclcheck = false;       // automatic IP change
    QString acltime;             // its interval in seconds (at least 30)
    bool taskmincheck = false;   // minimise to the tray when connected
    bool ipv6block = true;       // no IPv6 outside the LAN while a connection is wanted
    bool killswitch = false;     // nothing outside the tunnel while a connection is wanted
    int routetype = 0;           // acceleration mode selector; 0 is the global mode
};
