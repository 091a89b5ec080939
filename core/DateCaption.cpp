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
    return locale.toString(date, QStringLiteral("MMMM dd"))
        + QLatin1String(kWeekdayMarks[static_cast<std::size_t>(date.dayOfWeek() - 1)]);
}
