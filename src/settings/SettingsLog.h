#pragma once

#include <QLoggingCategory>

// Settings reads and writes that stopped (the user sees nothing of them).
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
