#include "core/ScheduleRules.h"

#include "core/AlarmTime.h"
#include "core/QuietHours.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

bool IntervalRuleFires(const QTime& now, std::int16_t interval)
{
    if (interval == -1 || now.second() > 1)
        return false;
    // No operation stores 0 or another negative value; should one ever get
    // there, it announces nothing rather than divide by zero.
    return interval > 0 && now.minute() % interval == 0;
}

bool QuietHoursRuleHolds(const QTime& now, const std::optional<QuietHours>& quietHours)
{
    return quietHours && quietHours->holds(now.hour() * 60 + now.minute());
}

bool MidnightRuleFires(const QTime& now)
{
    return now.hour() == 0 && now.minute() == 0;
}

bool AlarmRuleFires(const QTime& now, const QString& alarmText)
{
    const std::optional<QTime> alarm = parseAlarmTime(alarmText);
    return alarm && alarm->hour() == now.hour() && alarm->minute() == now.minute() && now.second() <= 20;
}

qint64 minuteOf(const QDateTime& moment)
{
    constexpr qint64 msPerMinute = 60 * 1000;
    const qint64 ms = moment.toMSecsSinceEpoch();
    return ms >= 0 ? ms / msPerMinute : (ms - (msPerMinute - 1)) / msPerMinute;
}
