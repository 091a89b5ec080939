#pragma once

class QDate;
class QLocale;
class QString;

// "March 05(Wed)": the month's full name in the given locale, the two-digit
// day in ASCII digits, and the weekday mark right after it.
[[nodiscard]] QString dateCaption(const QDate& date, const QLocale& locale);
