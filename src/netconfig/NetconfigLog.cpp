/*
 * Defines the logging category with info as its lowest enabled level.
 */
#include "netconfig/NetconfigLog.h"

Q_LOGGING_CATEGORY(lcNetconfig, "kelvo.netconfig", QtInfoMsg)
