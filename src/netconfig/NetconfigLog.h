#pragma once

#include <QLoggingCategory>

// Debug lines of the route, DNS and recovery code (off by default: kelvo.netconfig.debug=true).
Q_DECLARE_LOGGING_CATEGORY(lcNetconfig)
