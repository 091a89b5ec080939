#include "core/TimeText.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

QString GetTimeText(int hour, const QString& systemTimeText)
{
    // Each row takes exactly as many characters of the system text as the
    // prefix leaves open, so a leading zero on the hour never matters.
    if (hour == 0)
        return QStringLiteral("AM 12") + systemTimeText.right(6);
    if (hour <= 9)
        return QStringLiteral("AM 0") + systemTimeText.right(7);
    if (hour <= 12)
        return (hour == 12 ? QStringLiteral("PM ") : QStringLiteral("AM ")) + systemTimeText.right(8);
    // " 1" to " 9" for 13 to 21; " 10" and " 11" for 22 and 23, whose
    // leading blank becomes the separator after "PM".
    const QString twelveHour = QLatin1Char(' ') + QString::number(hour - 12);
    if (hour <= 21)
        return QStringLiteral("PM 0") + twelveHour.right(1) + systemTimeText.right(6);
    return QStringLiteral("PM") + twelveHour + systemTimeText.right(6);
}

namespace {

// A 24-hour format whose text ends in the seconds: h or hh, then :mm:ss.
QString timeFormatOf(const QLocale& locale)
{
    static const QRegularExpression usable(QStringLiteral("^[^aApP]*H{1,2}:mm:ss$"));
    const QString candidate = locale.timeFormat(QLocale::LongFormat);
    if (usable.match(candidate).hasMatch())
        return candidate;
    return QStringLiteral("H:mm:ss");
}

} // namespace

QString systemTimeText(const QTime& time, const QLocale& locale)
{
    return QLocale::c().toString(time, timeFormatOf(locale));
}

QString systemTimeText(const QTime& time)
{
    static const QString format = timeFormatOf(QLocale::system());
    return QLocale::c().toString(time, format);
}

QString GetTimeText(const QDateTime& now)
{
    const QTime time = now.time();
    return GetTimeText(time.hour(), systemTimeText(time));
}
