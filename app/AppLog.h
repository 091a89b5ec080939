#pragma once

#include <QLoggingCategory>

// Start-up and the clock's offer on the session bus.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
