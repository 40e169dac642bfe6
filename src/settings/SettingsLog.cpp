/*
 * Defines the settings' one shared log category.
 */
#include "settings/SettingsLog.h"

// Debug and info stay off unless logging rules enable them.
Q_LOGGING_CATEGORY(lcSettings, "kelvo.settings", QtWarningMsg)
