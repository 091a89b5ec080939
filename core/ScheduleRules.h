#pragma once

#include <QtGlobal>

#include <cstdint>
#include <optional>

class QDateTime;
class QuietHours;
class QString;
class QTime;

// The three rules of the once-a-second scheduler tick, as predicates.
[[nodiscard]] bool IntervalRuleFires(const QTime& now, std::int16_t interval);
// Holds back an interval announcement whose minute, on the wall clock, is
// one of the quiet hours; none set holds nothing back. The Time button and
// the alarm do not ask it.
[[nodiscard]] bool QuietHoursRuleHolds(const QTime& now, const std::optional<QuietHours>& quietHours);
[[nodiscard]] bool MidnightRuleFires(const QTime& now);
// The alarm rule takes hour and minute from the text as parseAlarmTime reads
// it; a text that is no time of day never rings.
[[nodiscard]] bool AlarmRuleFires(const QTime& now, const QString& alarmText);
// The minute of the clock that a moment falls in, counted on the time line
// rather than the dial, so that the hour repeated when the clocks go back
// is a different minute from the first.
[[nodiscard]] qint64 minuteOf(const QDateTime& moment);
