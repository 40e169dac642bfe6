#pragma once

#include "settings/AdvancedOptions.h"

#include <QString>

// The in-memory copies of the user's advanced options, named like their stored values. All start
// off or empty; the settings window fills them when it is created and when the user confirms it,
// and the other parts read them at their next use.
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
    bool ipv6block = true;
    bool killswitch = false;
    bool operator==(const SessionSettings &) const = default;

    // Copies the options of the given groups in (a group whose read failed keeps its earlier
    // copies). The hot-key name and the two intervals are copied only while their own switch is
    // on; otherwise the earlier copy stays (nothing reads it while the switch is off).
    void takeFrom(const AdvancedOptions &o, const OptionGroups &groups = {})
    {
        if (groups.hotKey) {
            shortcutkeycheck = o.shortcutkeycheck;
            if (o.shortcutkeycheck)
                shortcutname = o.shortcutname;
            shortcutdelcheck = o.shortcutdelcheck;
        }
        if (groups.autoChange) {
            aclcheck = o.aclcheck;
            if (o.aclcheck)
                acltime = o.acltime;
            acldelcheck = o.acldelcheck;
        }
        if (groups.redial) {
            redialcheck = o.redialcheck;
            if (o.redialcheck)
                redialtime = o.redialtime;
        }
        if (groups.other) {
            taskmincheck = o.taskmincheck;
            stoplocalcheck = o.stoplocalcheck;
            ipv6block = o.ipv6block;
            killswitch = o.killswitch;
        }
    }
};
