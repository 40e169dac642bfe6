#pragma once

#include <QList>
#include <QString>

// The advanced options as the settings window's controls hold them, named like the controls and
// their stored values, with the controls' defaults. A text that is not stored keeps its default.
struct AdvancedOptions {
    bool shortcutkeycheck = false;
    QString shortcutname = QStringLiteral("F6");
    bool shortcutdelcheck = false;
    bool aclcheck = false;
    QString acltime = QStringLiteral("180");
    bool acldelcheck = false;
    bool redialcheck = false;
    QString redialtime = QStringLiteral("30");
    bool taskmincheck = false;
    bool stoplocalcheck = false;
    // No IPv6 outside the LAN while a connection is wanted (on unless the user turns it off).
    bool ipv6block = true;
    // Nothing but the tunnel (and the hosts it needs) while a connection is wanted.
    bool killswitch = false;
    bool operator==(const AdvancedOptions &) const = default;

    // The options one by one, in the window's order. A window's OK writes only the ones the user
    // changed, and a change another program made to the store is taken one option at a time.
    enum class Field {
        shortcutkeycheck,
        shortcutname,
        shortcutdelcheck,
        aclcheck,
        acltime,
        acldelcheck,
        redialcheck,
        redialtime,
        taskmincheck,
        stoplocalcheck,
        ipv6block,
        killswitch,
    };
    static const QList<Field> allFields;
    // Switches are flags, the hot-key name and the intervals texts.
    static bool isFlag(Field field);
    bool flag(Field field) const;
    QString text(Field field) const;

    // The fields whose values differ from other's.
    QList<Field> differencesFrom(const AdvancedOptions &other) const;
    // Takes the values of the given fields from other.
    void take(const AdvancedOptions &other, const QList<Field> &fields);
};

// Which of the four groups of the settings window (each read and written in its own guard) came
// through whole.
struct OptionGroups {
    bool hotKey = true;
    bool autoChange = true;
    bool redial = true;
    bool other = true;
    bool all() const { return hotKey && autoChange && redial && other; }
    // Whether the group that holds the field came through.
    bool holds(AdvancedOptions::Field field) const;
};
