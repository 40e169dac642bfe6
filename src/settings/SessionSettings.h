#pragma once

#include <QString>

// The in-memory copies of the user's advanced options, named like their stored values. All start
// off or empty; the settings window fills them when it is created and when the user confirms it.
struct SessionSettings {
    bool shortcutkeycheck = false;
    QString shortcutname;
    bool shortcutdelcheck = false;
    bool aclcheck = false;
    QString acltime; // seconds, as text; set only while aclcheck is on
    bool acldelcheck = false;
    bool redialcheck = false;
    QString redialtime; // seconds, as text; set only while redialcheck is on
    bool taskmincheck = false;
    bool stoplocalcheck = false;
    bool operator==(const SessionSettings &) const = default;
};
