#pragma once

#include <QString>

// The advanced options as the settings window's controls hold them, named like the controls and
// their stored values, with the controls' defaults. A text is read from the store only while its
// switch is on, so a switch that is off leaves its text at the default.
struct AdvancedOptions {
    bool shortcutkeycheck = false;
    QString shortcutname = QStringLiteral("F6"); // empty when the switch is on and no name is stored
    bool shortcutdelcheck = false;
    bool aclcheck = false;
    QString acltime = QStringLiteral("180");
    bool acldelcheck = false;
    bool redialcheck = false;
    QString redialtime = QStringLiteral("30");
    bool taskmincheck = false;
    bool stoplocalcheck = false;
    bool operator==(const AdvancedOptions &) const = default;
};

// Which of the four groups of the settings window (each read and written in its own guard) came
// through whole.
struct OptionGroups {
    bool hotKey = true;
    bool autoChange = true;
    bool redial = true;
    bool other = true;
    bool all() const { return hotKey && autoChange && redial && other; }
};
