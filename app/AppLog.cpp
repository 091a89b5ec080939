/*
 * Defines the category that the bus code logs through.
 */
#include "app/AppLog.h"

Q_LOGGING_CATEGORY(lcApp, "zepatone.app", QtWarningMsg)
