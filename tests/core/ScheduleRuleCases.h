/*
 * Supplies tests with rows that pair a moment on the clock with what a scheduler should do then:
 * announce an interval, refresh the date caption, or ring an alarm. The rows hold plain numbers
 * and literals, so that the fixed tables can be constexpr, and small accessors turn them into Qt
 * values when a test asks. The quiet-hours rows are a list built on call instead, since some of
 * them are made from kIntervalItems and have joined names. Rows tied to a place carry a zone id
 * and, where a wall clock shows a time twice, an offset from UTC to tell the two readings apart.
 */
#pragma once

#include "core/IntervalTable.h"
#include "core/QuietHours.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <array>
#include <optional>
#include <string>
#include <vector>

// The rows of the scheduler's three rules, shared by the core's test of the
// predicates and the schedule test that drives them through a tick.
struct TickTime {
    int hour;
    int minute;
    int second;
    // Left at 0 where it does not matter. Values such as 900 and 999 show that a rule goes by the
    // whole second and does not round: 8:45:01.900 still counts as second 1, though the nearest
    // second is 2, which is silent.
    int ms = 0;
    // Built on call, so that a row can stay a compile-time constant. QTime is invalid for an hour
    // of 24 or a second of 60, so rows must keep to 0-23 and 0-59.
    [[nodiscard]] QTime time() const { return QTime(hour, minute, second, ms); }
};

// An interval speaks when the minute is a multiple of its length and the second is 0 or 1. For
// 15min, 8:45:01 speaks because 45 is 3 times 15, 8:15:02 is silent because the two seconds are
// over, and 8:20:00 is silent because 20 is no multiple. An hour fits only at minute 0.
struct IntervalRuleCase {
    const char* name;
    const char* interval; // the item's caption
    TickTime tickAt;
    // Nothing expects false even at 0:00:00, where the minute would suit any length.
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
    // Shown when a row fails, so it names the edge that the row stands on.
    const char* name;
    TickTime tickAt;
    bool fires; // the date caption is refreshed
};

inline constexpr std::array kMidnightRuleCases{
    MidnightRuleCase{"first second of the day", {0, 0, 0}, true},
    MidnightRuleCase{"late in the first minute", {0, 0, 59, 999}, true},
    MidnightRuleCase{"second minute of the day", {0, 1, 0}, false},
    MidnightRuleCase{"last second of the day", {23, 59, 59}, false},
    MidnightRuleCase{"noon", {12, 0, 0}, false},
};

struct AlarmRuleCase {
    const char* name;
    // UTF-16, so that a row can hold full-width digits and a full-width colon without depending on
    // the narrow character set. The text goes in as typed, including one that is empty or no time
    // at all.
    const char16_t* alarmText;
    TickTime tickAt;
    bool fires; // the alarm starts ringing
    // Reads up to the terminating zero, so the empty literal gives an empty string and not an
    // error.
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

// The quiet-hours rule with the interval and alarm rules it sits between:
// what one tick at a moment on a zone's wall clock says and rings.
struct QuietHoursCase {
    // Plain numbers, which let the days further down be constexpr; moment() makes the QDate from
    // them.
    struct Day {
        int year;
        int month;
        int day;
    };

    // Owns its text, unlike the names in the fixed tables, because the rows added in the loop at
    // the end join a caption and a phrase at run time.
    std::string name;
    // From is quiet and To is not. 22:00-07:00 runs past midnight because From is the later of the
    // two, and holds from 22:00 through 06:59; 13:00-14:00 holds from 13:00 through 13:59. Thus
    // 07:01-07:00 leaves just the minute 07:00 free.
    const char* quietHours; // as the settings file writes it; "oFF" for none
    const char* interval;   // the item's caption
    const char16_t* alarmText;
    const char* zone;
    Day day;
    // No row ticks inside a skipped hour, since no clock shows such a time. The spring rows use
    // 1:59 and 3:00 instead, which are neighbours in real time on those nights.
    TickTime tickAt; // on the zone's wall clock
    // Which reading of a repeated hour is meant: the zone's offset from UTC
    // at that moment. None for a time the day shows once.
    std::optional<int> utcOffsetHours;
    // True only if two things hold: the interval is due in this second, and the minute lies
    // outside the quiet hours. With 22:00-07:00 and 1min, 22:00:00 fails on the quiet hours, while
    // 7:00:02 fails on the second.
    bool announces; // the interval announcement is made
    // Quiet hours do not hold an alarm back: 23:00 rings at 23:00:20 although the announcement is
    // withheld. In a repeated hour it rings in the first reading only, so 1:30 in New York on 1
    // November rings at offset -4 and not again at -5.
    bool rings;     // the alarm starts

    // Goes through the parser for the settings text, so a row tests the reading of the text
    // together with the rule, and a misread text shows up as a wrong outcome.
    [[nodiscard]] std::optional<QuietHours> quiet() const { return QuietHours::parse(quietHours); }
    [[nodiscard]] QString alarm() const { return QString::fromUtf16(alarmText); }
    // Makes one instant, shown on the clock of the row's zone. Without an offset the zone alone
    // settles the instant, which is enough if the day shows the time once. With an offset the time
    // is first pinned to it and then carried over to the zone. For example, 2:30 at offset 1 on 25
    // October 2026 is 01:30 UTC, which Berlin shows as 02:30 for the second time that night.
    [[nodiscard]] QDateTime moment() const
    {
        const QDate date(day.year, day.month, day.day);
        // An id that the system's time zone data does not know gives an invalid zone, and with it
        // an invalid moment, so these rows need that data to be installed.
        const QTimeZone tz(zone);
        if (!utcOffsetHours)
            return QDateTime(date, tickAt.time(), tz);
        // QTimeZone takes seconds, so -4 becomes -14400. The conversion keeps the instant and not
        // the wall-clock time: the result shows the row's time only if the offset is one that the
        // zone really uses at that moment, so a wrong offset in a row silently moves its tick.
        return QDateTime(date, tickAt.time(), QTimeZone(*utcOffsetHours * 3600)).toTimeZone(tz);
    }
};

// Builds the list anew on each call. The rows keep pointers to literals and to the captions of
// kIntervalItems, so whatever a new row points to must outlive the returned list.
[[nodiscard]] inline std::vector<QuietHoursCase> quietHoursCases()
{
    constexpr const char* kBerlin = "Europe/Berlin";
    constexpr const char* kNewYork = "America/New_York";
    constexpr const char* kNight = "22:00-07:00";
    // A readable alarm time that no tick in the list falls on. The alarm stays silent because of
    // the time, not because its text cannot be read.
    constexpr const char16_t* kNoAlarm = u"3:33";
    // A day on which Berlin keeps one offset. Ticks at 23:59 and at 0:00 both lie on this date, so
    // hours that run past midnight are checked at both ends of one day and not through one night.
    constexpr QuietHoursCase::Day kDay{2026, 3, 4};
    // The nights the clocks change in 2026: Berlin goes from 01:59 to 03:00
    // on 29 March and shows 02:00 to 02:59 twice on 25 October; New York
    // from 01:59 to 03:00 on 8 March, and 01:00 to 01:59 twice on 1 November.
    constexpr QuietHoursCase::Day kBerlinSpring{2026, 3, 29};
    // The first reading of the repeated hour has offset 2, the second offset 1; rows inside that
    // hour must say which they mean.
    constexpr QuietHoursCase::Day kBerlinAutumn{2026, 10, 25};
    constexpr QuietHoursCase::Day kNewYorkSpring{2026, 3, 8};
    // Here the first reading has offset -4 and the second -5.
    constexpr QuietHoursCase::Day kNewYorkAutumn{2026, 11, 1};
    // Holds no value, which sends moment() down the path without an offset.
    constexpr std::optional<int> once;

    // clang-format off
    std::vector<QuietHoursCase> rows{
        {"the minute before From speaks", kNight, "1min", kNoAlarm, kBerlin, kDay, {21, 59, 0}, once, true, false},
        {"From is quiet", kNight, "1min", kNoAlarm, kBerlin, kDay, {22, 0, 0}, once, false, false},
        {"From is quiet in second 1 too", kNight, "1min", kNoAlarm, kBerlin, kDay, {22, 0, 1, 900}, once, false, false},
        {"the last minute of the day is quiet", kNight, "1min", kNoAlarm, kBerlin, kDay, {23, 59, 0}, once, false, false},
        {"midnight is quiet when the hours run past it", kNight, "1min", kNoAlarm, kBerlin, kDay, {0, 0, 0}, once, false, false},
        {"the minute before To is quiet", kNight, "1min", kNoAlarm, kBerlin, kDay, {6, 59, 1}, once, false, false},
        {"To speaks", kNight, "1min", kNoAlarm, kBerlin, kDay, {7, 0, 0}, once, true, false},
        {"To speaks in second 1", kNight, "1min", kNoAlarm, kBerlin, kDay, {7, 0, 1, 999}, once, true, false},
        {"To is silent in second 2, as every minute is", kNight, "1min", kNoAlarm, kBerlin, kDay, {7, 0, 2}, once, false, false},
        {"noon speaks", kNight, "1min", kNoAlarm, kBerlin, kDay, {12, 0, 0}, once, true, false},
        {"without quiet hours the night speaks", "oFF", "1min", kNoAlarm, kBerlin, kDay, {3, 0, 0}, once, true, false},
        {"hours within the day: the minute before speaks", "13:00-14:00", "1min", kNoAlarm, kBerlin, kDay, {12, 59, 0}, once, true, false},
        {"hours within the day: From is quiet", "13:00-14:00", "1min", kNoAlarm, kBerlin, kDay, {13, 0, 0}, once, false, false},
        {"hours within the day: the last minute is quiet", "13:00-14:00", "1min", kNoAlarm, kBerlin, kDay, {13, 59, 0}, once, false, false},
        {"hours within the day: To speaks", "13:00-14:00", "1min", kNoAlarm, kBerlin, kDay, {14, 0, 0}, once, true, false},
        {"hours within the day leave the night alone", "13:00-14:00", "1min", kNoAlarm, kBerlin, kDay, {23, 0, 0}, once, true, false},
        {"one quiet minute holds back that minute", "04:10-04:11", "1min", kNoAlarm, kBerlin, kDay, {4, 10, 0}, once, false, false},
        {"one quiet minute: the minute before speaks", "04:10-04:11", "1min", kNoAlarm, kBerlin, kDay, {4, 9, 0}, once, true, false},
        {"one quiet minute: the minute after speaks", "04:10-04:11", "1min", kNoAlarm, kBerlin, kDay, {4, 11, 0}, once, true, false},
        {"all day but one minute: that minute speaks", "07:01-07:00", "1min", kNoAlarm, kBerlin, kDay, {7, 0, 0}, once, true, false},
        {"all day but one minute: the minute after is quiet", "07:01-07:00", "1min", kNoAlarm, kBerlin, kDay, {7, 1, 0}, once, false, false},
        {"all day but one minute: the minute before is quiet", "07:01-07:00", "1min", kNoAlarm, kBerlin, kDay, {6, 59, 0}, once, false, false},

        {"15min speaks at the quarter before From", "22:15-06:45", "15min", kNoAlarm, kBerlin, kDay, {22, 0, 0}, once, true, false},
        {"15min is quiet at From", "22:15-06:45", "15min", kNoAlarm, kBerlin, kDay, {22, 15, 0}, once, false, false},
        {"15min is quiet at the quarter before To", "22:15-06:45", "15min", kNoAlarm, kBerlin, kDay, {6, 30, 0}, once, false, false},
        {"15min speaks at To", "22:15-06:45", "15min", kNoAlarm, kBerlin, kDay, {6, 45, 1}, once, true, false},
        {"30min speaks at the half hour before From", "22:10-06:50", "30min", kNoAlarm, kBerlin, kDay, {22, 0, 0}, once, true, false},
        {"30min is quiet at the first half hour after From", "22:10-06:50", "30min", kNoAlarm, kBerlin, kDay, {22, 30, 0}, once, false, false},
        {"30min is quiet at the last half hour before To", "22:10-06:50", "30min", kNoAlarm, kBerlin, kDay, {6, 30, 0}, once, false, false},
        {"30min speaks at the first half hour after To", "22:10-06:50", "30min", kNoAlarm, kBerlin, kDay, {7, 0, 0}, once, true, false},
        {"1hour is quiet at 03:00", kNight, "1hour", kNoAlarm, kBerlin, kDay, {3, 0, 0}, once, false, false},
        {"2min is quiet at an even minute of the night", kNight, "2min", kNoAlarm, kBerlin, kDay, {2, 58, 0}, once, false, false},
        {"5min speaks at the first five minutes after To", kNight, "5min", kNoAlarm, kBerlin, kDay, {7, 5, 0}, once, true, false},

        {"an alarm inside the quiet hours rings", kNight, "1min", u"23:00", kBerlin, kDay, {23, 0, 0}, once, false, true},
        {"an alarm inside the quiet hours rings up to second 20", kNight, "1min", u"23:00", kBerlin, kDay, {23, 0, 20}, once, false, true},
        {"an alarm inside the quiet hours rings no later than second 20", kNight, "1min", u"23:00", kBerlin, kDay, {23, 0, 21}, once, false, false},
        {"an alarm at From rings without the announcement", kNight, "1min", u"22:00", kBerlin, kDay, {22, 0, 0}, once, false, true},
        {"an alarm at To rings after the announcement", kNight, "1hour", u"7:00", kBerlin, kDay, {7, 0, 0}, once, true, true},

        {"Berlin, spring: the hour after the jump is quiet", kNight, "1min", kNoAlarm, kBerlin, kBerlinSpring, {3, 0, 0}, once, false, false},
        {"Berlin, spring: To on the short night speaks", kNight, "1min", kNoAlarm, kBerlin, kBerlinSpring, {7, 0, 0}, once, true, false},
        {"Berlin, spring: hours to the skipped hour hold before the jump", "00:30-02:30", "1min", kNoAlarm, kBerlin, kBerlinSpring, {1, 59, 0}, once, false, false},
        {"Berlin, spring: hours to the skipped hour end with the jump", "00:30-02:30", "1min", kNoAlarm, kBerlin, kBerlinSpring, {3, 0, 0}, once, true, false},
        {"Berlin, spring: hours from the skipped hour speak before the jump", "02:30-05:00", "1min", kNoAlarm, kBerlin, kBerlinSpring, {1, 59, 0}, once, true, false},
        {"Berlin, spring: hours from the skipped hour hold from the jump", "02:30-05:00", "1min", kNoAlarm, kBerlin, kBerlinSpring, {3, 0, 0}, once, false, false},
        {"Berlin, spring: hours within the skipped hour hold nothing", "02:00-03:00", "1min", kNoAlarm, kBerlin, kBerlinSpring, {3, 0, 0}, once, true, false},
        {"Berlin, autumn: the first 02:30 is quiet", kNight, "1min", kNoAlarm, kBerlin, kBerlinAutumn, {2, 30, 0}, 2, false, false},
        {"Berlin, autumn: the second 02:30 is quiet", kNight, "1min", kNoAlarm, kBerlin, kBerlinAutumn, {2, 30, 0}, 1, false, false},
        {"Berlin, autumn: To on the long night speaks", kNight, "1min", kNoAlarm, kBerlin, kBerlinAutumn, {7, 0, 0}, once, true, false},
        {"Berlin, autumn: hours ending in the repeated hour hold in its first reading", "01:00-02:30", "1min", kNoAlarm, kBerlin, kBerlinAutumn, {2, 15, 0}, 2, false, false},
        {"Berlin, autumn: hours ending in the repeated hour end in its first reading", "01:00-02:30", "1min", kNoAlarm, kBerlin, kBerlinAutumn, {2, 45, 0}, 2, true, false},
        {"Berlin, autumn: hours ending in the repeated hour hold again in its second", "01:00-02:30", "1min", kNoAlarm, kBerlin, kBerlinAutumn, {2, 15, 0}, 1, false, false},
        {"Berlin, autumn: hours ending in the repeated hour end again in its second", "01:00-02:30", "1min", kNoAlarm, kBerlin, kBerlinAutumn, {2, 45, 0}, 1, true, false},
        {"New York, spring: the jump lands in the quiet hours", kNight, "1min", kNoAlarm, kNewYork, kNewYorkSpring, {3, 0, 0}, once, false, false},
        {"New York, spring: To speaks", kNight, "1min", kNoAlarm, kNewYork, kNewYorkSpring, {7, 0, 0}, once, true, false},
        {"New York, spring: hours within the skipped hour speak before it", "02:00-03:00", "1min", kNoAlarm, kNewYork, kNewYorkSpring, {1, 59, 0}, once, true, false},
        {"New York, spring: hours within the skipped hour speak after it", "02:00-03:00", "1min", kNoAlarm, kNewYork, kNewYorkSpring, {3, 0, 0}, once, true, false},
        {"New York, autumn: 01:15 in summer time is quiet", "00:00-01:30", "1min", kNoAlarm, kNewYork, kNewYorkAutumn, {1, 15, 0}, -4, false, false},
        {"New York, autumn: 01:15 in winter time is quiet", "00:00-01:30", "1min", kNoAlarm, kNewYork, kNewYorkAutumn, {1, 15, 0}, -5, false, false},
        {"New York, autumn: 01:30 in summer time speaks", "00:00-01:30", "1min", kNoAlarm, kNewYork, kNewYorkAutumn, {1, 30, 0}, -4, true, false},
        {"New York, autumn: 01:30 in winter time speaks", "00:00-01:30", "1min", kNoAlarm, kNewYork, kNewYorkAutumn, {1, 30, 0}, -5, true, false},
        {"New York, autumn: the night's hours hold in the repeated hour", kNight, "15min", kNoAlarm, kNewYork, kNewYorkAutumn, {1, 45, 0}, -5, false, false},
        {"New York, autumn: an alarm in the quiet hours rings in summer time", "00:00-02:00", "1min", u"1:30", kNewYork, kNewYorkAutumn, {1, 30, 0}, -4, false, true},
        {"New York, autumn: an alarm in the quiet hours does not ring again in winter time", "00:00-02:00", "1min", u"1:30", kNewYork, kNewYorkAutumn, {1, 30, 0}, -5, false, false},
    };
    // clang-format on

    // Every interval: none speaks at From, each but Nothing speaks at To.
    for (const IntervalItem& item : kIntervalItems) {
        const std::string caption(item.caption);
        // Minute 0 suits each interval, so at 22:00 nothing but the quiet hours keeps it silent.
        // The caption is passed on as a bare pointer without its length, so it has to end in a
        // zero, as a literal does.
        rows.push_back({caption + " is quiet at From", kNight, item.caption.data(), kNoAlarm, kBerlin, kDay,
                        {22, 0, 0}, once, false, false});
        // Minutes of -1 mark the item that does not speak. The name and the expected outcome
        // follow from the same test, so they cannot disagree. At 7:00:00 the quiet hours are over
        // and minute 0 suits each of the other items.
        rows.push_back({caption + (item.minutes == -1 ? " is silent at To" : " speaks at To"), kNight,
                        item.caption.data(), kNoAlarm, kBerlin, kDay, {7, 0, 0}, once, item.minutes != -1, false});
    }
    return rows;
}

// A daily alarm on a day the clocks change, and on an ordinary day: it rings
// once, at the local time (with its offset from UTC) given. In spring a
// minute the clocks skip rings at the first minute after the skip; in
// autumn a minute the clocks go back through rings the first time only.
struct AlarmNightCase {
    const char* name;
    const char* zone;
    int year;
    int month;
    int day;
    const char* alarmText;
    // The offset tells the two readings of a repeated hour apart and fixes the instant. On 29
    // March Berlin passes from 01:59:59+01:00, which is 00:59:59 UTC, straight to 03:00:00+02:00,
    // which is 01:00:00 UTC. Alarms at 2:00, 2:30 and 2:59 therefore all share that one instant
    // with an alarm at 3:00.
    const char* ringsAt; // "HH:mm:ss+hh:mm"
};

// clang-format off
inline constexpr std::array kAlarmNightCases{
    AlarmNightCase{"Berlin, spring, inside the skipped hour", "Europe/Berlin", 2026, 3, 29, "2:30", "03:00:00+02:00"},
    AlarmNightCase{"Berlin, spring, the first skipped minute", "Europe/Berlin", 2026, 3, 29, "2:00", "03:00:00+02:00"},
    AlarmNightCase{"Berlin, spring, the last skipped minute", "Europe/Berlin", 2026, 3, 29, "2:59", "03:00:00+02:00"},
    AlarmNightCase{"Berlin, spring, the minute before the skip", "Europe/Berlin", 2026, 3, 29, "1:59", "01:59:00+01:00"},
    AlarmNightCase{"Berlin, spring, the minute after the skip", "Europe/Berlin", 2026, 3, 29, "3:00", "03:00:00+02:00"},
    AlarmNightCase{"Berlin, autumn, inside the repeated hour", "Europe/Berlin", 2026, 10, 25, "2:30", "02:30:00+02:00"},
    AlarmNightCase{"Berlin, autumn, the first repeated minute", "Europe/Berlin", 2026, 10, 25, "2:00", "02:00:00+02:00"},
    AlarmNightCase{"Berlin, autumn, the minute after the repeat", "Europe/Berlin", 2026, 10, 25, "3:00", "03:00:00+01:00"},
    AlarmNightCase{"Berlin, an ordinary day", "Europe/Berlin", 2026, 3, 4, "2:30", "02:30:00+01:00"},
    AlarmNightCase{"New York, spring, inside the skipped hour", "America/New_York", 2026, 3, 8, "2:30", "03:00:00-04:00"},
    AlarmNightCase{"New York, spring, the minute before the skip", "America/New_York", 2026, 3, 8, "1:59", "01:59:00-05:00"},
    AlarmNightCase{"New York, autumn, inside the repeated hour", "America/New_York", 2026, 11, 1, "1:30", "01:30:00-04:00"},
    AlarmNightCase{"New York, autumn, the last repeated minute", "America/New_York", 2026, 11, 1, "1:59", "01:59:00-04:00"},
    AlarmNightCase{"New York, autumn, after the repeated hour", "America/New_York", 2026, 11, 1, "2:30", "02:30:00-05:00"},
};
// clang-format on
