#include "netd/NetdLog.h"

Q_LOGGING_CATEGORY(lcNetd, "kelvo.netd", QtInfoMsg)
