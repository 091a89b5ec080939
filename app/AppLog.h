#pragma once

#include <QLoggingCategory>

// zepatone.app: start-up and the clock's offer on the session bus. Warnings
// and the one-line notes about the bus reach standard error by default;
// debug lines when QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
