#pragma once

#include <QtGlobal>

#include <cstdint>
#include <optional>

class QDate;
class QDateTime;
class QuietHours;
class QString;
class QTime;

#include <optional>

// The three rules of the once-a-second scheduler tick, as predicates.
[[nodiscard]] bool IntervalRuleFires(const QTime& now, std::int16_t interval);
// Holds back an interval announcement whose minute, on the wall clock, is
// one of the quiet hours; none set holds nothing back. The Time button and
// the alarm do not ask it.
[[nodiscard]] bool QuietHoursRuleHolds(const QTime& now, const std::optional<QuietHours>& quietHours);
[[nodiscard]] bool MidnightRuleFires(const QTime& now);
// The alarm rule takes hour and minute from the text as parseAlarmTime reads
// it, and fires in the first 21 seconds from the day's alarm moment
// (alarmMomentOn); a text that is no time of day never rings.
[[nodiscard]] bool AlarmRuleFires(const QDateTime& now, const QString& alarmText);

// When the alarm minute comes on a day, in the time of `like` (the clock's
// local time): the first moment the clock reads that hour and minute, so an
// hour the clocks go back through is not a second alarm minute; for a
// minute the clocks skip, the first moment after the skip. None when the
// day has no such moment that can be found.
[[nodiscard]] std::optional<QDateTime> alarmMomentOn(const QDate& day, const QTime& alarm, const QDateTime& like);

// The alarm moment whose 21 seconds passed wholly between two checks of
// the alarm rule, the later one first; none when every alarm minute since
// `lastCheck` had a check in it, or is still to come.
[[nodiscard]] std::optional<QDateTime> alarmMinutePassedUnrung(const QDateTime& lastCheck, const QDateTime& now,
                                                               const QString& alarmText);
// The minute of the clock that a moment falls in, counted on the time line
// rather than the dial, so that the hour repeated when the clocks go back
// is a different minute from the first.
[[nodiscard]] qint64 minuteOf(const QDateTime& moment);
