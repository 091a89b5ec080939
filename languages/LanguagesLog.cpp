/*
 * Defines a logging category that lets through warnings and above by default.
 */
#include "languages/LanguagesLog.h"

Q_LOGGING_CATEGORY(lcLanguages, "zepatone.languages", QtWarningMsg)
