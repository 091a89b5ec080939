#pragma once

#include <QLoggingCategory>

// zepatone.clock: warnings on standard error by default; debug lines when
// QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcClock)
