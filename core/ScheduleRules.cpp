#include "core/ScheduleRules.h"

#include "core/AlarmTime.h"
#include "core/QuietHours.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <algorithm>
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

namespace {

// The seconds 0 to 20 of the alarm minute, in which a tick starts the alarm.
constexpr qint64 kAlarmStartWindowMs = 21 * 1000;
// The most the clocks skip at once anywhere (two hours, in a few places
// and years), with room to spare.
constexpr int kLongestSkipSeconds = 3 * 3600;

[[nodiscard]] QDateTime atMSecs(const QDateTime& like, qint64 ms)
{
    QDateTime moment = like;
    moment.setMSecsSinceEpoch(ms);
    return moment;
}

[[nodiscard]] QDateTime atWallTime(const QDateTime& like, const QDate& day, const QTime& time)
{
    QDateTime moment = like;
    moment.setDate(day);
    moment.setTime(time);
    return moment;
}

[[nodiscard]] bool readsMinute(const QDateTime& moment, const QDate& day, const QTime& wall)
{
    return moment.date() == day && moment.time().hour() == wall.hour() && moment.time().minute() == wall.minute();
}

} // namespace

std::optional<QDateTime> alarmMomentOn(const QDate& day, const QTime& alarm, const QDateTime& like)
{
    const QTime wall(alarm.hour(), alarm.minute());
    // The moments that read this hour and minute are the wall time less one
    // of the day's offsets from UTC: the offset it starts with, and the one
    // it ends with when the clocks change that day.
    const qint64 wallAsUtc = QDateTime(day, wall, Qt::UTC).toMSecsSinceEpoch();
    const QDateTime dayStart = atWallTime(like, day, QTime(0, 0));
    if (!dayStart.isValid())
        return std::nullopt;
    const qint64 startOffsetMs = qint64(dayStart.offsetFromUtc()) * 1000;
    const QDateTime dayEnd = atWallTime(like, day, QTime(23, 59));
    const qint64 endOffsetMs = dayEnd.isValid() ? qint64(dayEnd.offsetFromUtc()) * 1000 : startOffsetMs;
    const qint64 first = wallAsUtc - std::max(startOffsetMs, endOffsetMs);
    const qint64 second = wallAsUtc - std::min(startOffsetMs, endOffsetMs);
    for (const qint64 ms : {first, second}) {
        const QDateTime candidate = atMSecs(like, ms);
        if (readsMinute(candidate, day, wall))
            return candidate;
    }
    // Skipped: the clocks went forward across it. The moment of the change
    // lies between the two candidates; it is found to the second.
    if (endOffsetMs <= startOffsetMs)
        return std::nullopt;
    qint64 before = first; // still on the day's first offset
    qint64 after = second; // already on the later one
    if (atMSecs(like, before).offsetFromUtc() * qint64(1000) != startOffsetMs
        || atMSecs(like, after).offsetFromUtc() * qint64(1000) != endOffsetMs)
        return std::nullopt;
    while (after - before > 1000) {
        const qint64 middle = before + (after - before) / 2000 * 1000;
        if (atMSecs(like, middle).offsetFromUtc() * qint64(1000) == startOffsetMs)
            before = middle;
        else
            after = middle;
    }
    return atMSecs(like, after);
}

bool AlarmRuleFires(const QDateTime& now, const QString& alarmText)
{
    const std::optional<QTime> alarm = parseAlarmTime(alarmText);
    if (!alarm)
        return false;
    // Only at its own hour and minute on the dial, or at the end of a skip
    // over it, can the alarm minute be now; every other tick is spared the
    // work on the time line.
    const int pastOnTheDial = QTime(alarm->hour(), alarm->minute()).secsTo(now.time());
    if (pastOnTheDial < 0 || pastOnTheDial > kLongestSkipSeconds)
        return false;
    const std::optional<QDateTime> moment = alarmMomentOn(now.date(), *alarm, now);
    if (!moment)
        return false;
    const qint64 since = moment->msecsTo(now);
    return since >= 0 && since < kAlarmStartWindowMs;
}

std::optional<QDateTime> alarmMinutePassedUnrung(const QDateTime& lastCheck, const QDateTime& now, const QString& alarmText)
{
    // 21 seconds cannot pass wholly between two checks closer than that.
    if (!lastCheck.isValid() || lastCheck.msecsTo(now) <= kAlarmStartWindowMs)
        return std::nullopt;
    const std::optional<QTime> alarm = parseAlarmTime(alarmText);
    if (!alarm)
        return std::nullopt;
    // However long the gap, the alarm moment of today or yesterday is the
    // last one that passed in it.
    for (const QDate& day : {now.date(), now.date().addDays(-1)}) {
        const std::optional<QDateTime> moment = alarmMomentOn(day, *alarm, now);
        if (moment && lastCheck < *moment && moment->addMSecs(kAlarmStartWindowMs) <= now)
            return moment;
    }
    return std::nullopt;
}

qint64 minuteOf(const QDateTime& moment)
{
    constexpr qint64 msPerMinute = 60 * 1000;
    const qint64 ms = moment.toMSecsSinceEpoch();
    return ms >= 0 ? ms / msPerMinute : (ms - (msPerMinute - 1)) / msPerMinute;
}
