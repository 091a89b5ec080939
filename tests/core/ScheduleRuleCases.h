/*
 * Lists, as constant tables, tick times at which an interval announcement, the midnight refresh of
 * the date caption and an alarm must fire or stay silent. Each row joins a name, the inputs of its
 * rule and the expected result, and many rows sit just inside or just outside a limit. Times are
 * held as plain integers so that the tables can be constants, and become a QTime only when a test
 * calls time().
 */
#pragma once

#include <QString>
#include <QTime>

#include <array>

// The rows of the scheduler's three rules, shared by the core's test of the
// predicates and the schedule test that drives them through a tick.
struct TickTime {
    // The four numbers must form a real time of day, or time() returns an invalid QTime.
    int hour;
    int minute;
    int second;
    int ms = 0;
    [[nodiscard]] QTime time() const { return QTime(hour, minute, second, ms); }
};

// The rows expect a tick to fire when its minute fits the interval and its second is 0 or 1. For
// "15min", 8:45:01.900 fires, 8:15:02 is too late and 8:20:00 is no quarter.
struct IntervalRuleCase {
    const char* name;
    const char* interval; // the item's caption
    TickTime tickAt;
    bool fires;
};

// clang-format off
inline constexpr std::array kIntervalRuleCases{
    IntervalRuleCase{"15min speaks in second 0 of minute 15", "15min", {8, 15, 0}, true},
    IntervalRuleCase{"15min speaks in second 1 of minute 45", "15min", {8, 45, 1, 900}, true},
    IntervalRuleCase{"15min is silent in second 2 of minute 15", "15min", {8, 15, 2}, false},
    IntervalRuleCase{"15min is silent at minute 20", "15min", {8, 20, 0}, false},
    IntervalRuleCase{"15min speaks at minute 0", "15min", {8, 0, 0}, true},
    IntervalRuleCase{"1hour speaks at 11:00", "1hour", {11, 0, 0}, true},
    IntervalRuleCase{"1hour is silent at 10:30", "1hour", {10, 30, 0}, false},
    IntervalRuleCase{"1hour is silent at 10:07", "1hour", {10, 7, 0}, false},
    IntervalRuleCase{"1min speaks at 23:59", "1min", {23, 59, 1}, true},
    IntervalRuleCase{"1min is silent late in the minute", "1min", {23, 59, 30}, false},
    IntervalRuleCase{"2min speaks at midnight", "2min", {0, 0, 0}, true},
    IntervalRuleCase{"2min speaks at an even minute", "2min", {14, 58, 0}, true},
    IntervalRuleCase{"2min is silent at an odd minute", "2min", {14, 59, 0}, false},
    IntervalRuleCase{"5min speaks at minute 55", "5min", {9, 55, 0}, true},
    IntervalRuleCase{"5min is silent at minute 56", "5min", {9, 56, 0}, false},
    IntervalRuleCase{"10min speaks at minute 50", "10min", {9, 50, 1}, true},
    IntervalRuleCase{"10min is silent at minute 55", "10min", {9, 55, 0}, false},
    IntervalRuleCase{"30min speaks at minute 30", "30min", {9, 30, 0}, true},
    IntervalRuleCase{"30min is silent at minute 15", "30min", {9, 15, 0}, false},
    IntervalRuleCase{"Nothing is silent at minute 0", "Nothing", {9, 0, 0}, false},
    IntervalRuleCase{"Nothing is silent at midnight", "Nothing", {0, 0, 0}, false},
};
// clang-format on

struct MidnightRuleCase {
    const char* name;
    TickTime tickAt;
    bool fires; // the date caption is refreshed
};

// The whole minute 00:00 counts: 00:00:59.999 still fires and 00:01:00 no longer does. The array
// takes its size from the rows, so a new one needs no count changed.
inline constexpr std::array kMidnightRuleCases{
    MidnightRuleCase{"first second of the day", {0, 0, 0}, true},
    MidnightRuleCase{"late in the first minute", {0, 0, 59, 999}, true},
    MidnightRuleCase{"second minute of the day", {0, 1, 0}, false},
    MidnightRuleCase{"last second of the day", {23, 59, 59}, false},
    MidnightRuleCase{"noon", {12, 0, 0}, false},
};

// An alarm fires when hour and minute match its text and the second is at most 20: for "8:00",
// 8:00:20.999 fires and 8:00:21 does not.
struct AlarmRuleCase {
    const char* name;
    // UTF-16, because some rows hold full-width digits; it must end in a zero, which is where
    // text() stops reading.
    const char16_t* alarmText;
    TickTime tickAt;
    bool fires; // the alarm starts ringing
    [[nodiscard]] QString text() const { return QString::fromUtf16(alarmText); }
};

// clang-format off
inline constexpr std::array kAlarmRuleCases{
    AlarmRuleCase{"first second of the alarm minute", u"8:00", {8, 0, 0}, true},
    AlarmRuleCase{"second 20 of the alarm minute", u"8:00", {8, 0, 20, 999}, true},
    AlarmRuleCase{"second 21 of the alarm minute", u"8:00", {8, 0, 21}, false},
    AlarmRuleCase{"the second before the alarm minute", u"8:00", {7, 59, 59}, false},
    AlarmRuleCase{"the minute after", u"8:00", {8, 1, 0}, false},
    AlarmRuleCase{"the same minute in the evening", u"8:00", {20, 0, 0}, false},
    AlarmRuleCase{"evening alarm", u"20:00", {20, 0, 5}, true},
    AlarmRuleCase{"full-width alarm text", u"８：００", {8, 0, 10}, true},
    AlarmRuleCase{"seconds of the text do not matter", u"8:00:45", {8, 0, 5}, true},
    AlarmRuleCase{"a text that is no time never rings", u"abc", {0, 0, 0}, false},
    AlarmRuleCase{"an empty text never rings", u"", {0, 0, 0}, false},
};
// clang-format on
