#pragma once

#include <QLoggingCategory>

// Diagnostics of reading and writing zepa01.ini: warnings for what the user
// must fix (a file that cannot be read, a save that failed), debug lines for
// what was passed over.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
