/*
 * Defines the shared log category; its debug messages are off by default.
 */
#include "platform/unavailable/UnavailableLog.h"

Q_LOGGING_CATEGORY(lcUnavailable, "kelvo.platform.unavailable", QtWarningMsg)
