#include "core/DateCaption.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <array>

namespace {

// Monday first, as QDate::dayOfWeek counts. Thursday is "(Thr)".
constexpr std::array<const char*, 7> kWeekdayMarks{
    "(Mon)", "(Tue)", "(Wed)", "(Thr)", "(Fri)", "(Sat)", "(Sun)"};

} // namespace

QString dateCaption(const QDate& date, const QLocale& locale)
{
    // The day in ASCII digits, as the face and the spoken time have them,
    // whatever digits the locale writes; only the month's name is its own.
    return locale.toString(date, QStringLiteral("MMMM")) + QLatin1Char(' ')
        + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'))
        + QLatin1String(kWeekdayMarks[static_cast<std::size_t>(date.dayOfWeek() - 1)]);
}
