/*
 * Defines the logging category, which by default drops messages below warning level.
 */
#include "clock/ClockLog.h"

Q_LOGGING_CATEGORY(lcClock, "zepatone.clock", QtWarningMsg)
