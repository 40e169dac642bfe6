/*
 * Defines the helper's logging category, with debug messages off by default.
 */
#include "platform/helper/HelperLog.h"

Q_LOGGING_CATEGORY(lcHelper, "kelvo.platform.helper", QtInfoMsg)
