/*
 * Defines the schedule's log category, silent below warnings unless enabled.
 */
#include "schedule/ScheduleLog.h"

Q_LOGGING_CATEGORY(lcSchedule, "zepatone.schedule", QtWarningMsg)
