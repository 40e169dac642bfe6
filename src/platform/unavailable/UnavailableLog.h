#pragma once

#include <QLoggingCategory>

// What the "not available here" backends were asked to do.
Q_DECLARE_LOGGING_CATEGORY(lcUnavailable)
