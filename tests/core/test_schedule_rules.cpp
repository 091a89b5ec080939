/*
 * Runs the interval, midnight, alarm and quiet-hours rules, and the parsing and minute arithmetic
 * around them, over tables of inputs with known answers. Each table is filled by a `_data` slot,
 * partly from the case lists in the included headers and partly from rows written here, and the
 * slot of the same name without the suffix then checks one row at a time. The current time is an
 * argument to the rules, so second-exact edges, clock changes and days of sleep are tested without
 * waiting. Most rows sit right at an edge, where an off-by-one would show.
 */
#include "core/AlarmTime.h"
#include "core/IntervalTable.h"
#include "core/QuietHours.h"
#include "core/ScheduleRules.h"
#include "tests/core/ScheduleRuleCases.h"
#include "tests/support/LocalZone.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <cstdint>

namespace {

// Turns a menu caption into its stored minutes, so the case tables can name intervals as the menu
// does. An unknown caption ends the whole run through qFatal instead of yielding a number that
// could let a row pass by accident.
std::int16_t minutesOf(const char* caption)
{
    for (const IntervalItem& item : kIntervalItems)
        if (item.caption == caption)
            return item.minutes;
    qFatal("no interval item is captioned %s", caption);
}

} // namespace

// QTest pairs a test with its table by name at run time, so a slot and its `_data` partner must be
// renamed together; the compiler won't notice a mismatch.
class TestScheduleRules : public QObject {
    Q_OBJECT

private slots:
    void intervalRule_data();
    void intervalRule();
    void midnightRule_data();
    void midnightRule();
    void alarmRule_data();
    void alarmRule();
    void quietHoursRule_data();
    void quietHoursRule();
    void quietHoursText_data();
    void quietHoursText();
    void quietHoursFromTheLists_data();
    void quietHoursFromTheLists();
    void alarmMomentOnClockChanges_data();
    void alarmMomentOnClockChanges();
    void alarmMinutePassedUnrung_data();
    void alarmMinutePassedUnrung();
    void minuteOfMoment_data();
    void minuteOfMoment();
};

void TestScheduleRules::intervalRule_data()
{
    // The column is int, so rows cast to int and the test fetches int: QTest demands the exact
    // column type on both sides. The value is narrowed to 16 bits only at the call.
    QTest::addColumn<int>("interval");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("fires");

    for (const IntervalRuleCase& row : kIntervalRuleCases)
        QTest::addRow("%s", row.name) << int(minutesOf(row.interval)) << row.tickAt.time() << row.fires;
    // Values no menu item stores.
    QTest::addRow("an interval of 0 announces nothing") << 0 << QTime(8, 0, 0) << false;
    QTest::addRow("a negative interval other than -1 announces nothing") << -5 << QTime(8, 0, 0) << false;
}

void TestScheduleRules::intervalRule()
{
    QFETCH(int, interval);
    QFETCH(QTime, now);
    QFETCH(bool, fires);
    QCOMPARE(IntervalRuleFires(now, std::int16_t(interval)), fires);
}

void TestScheduleRules::midnightRule_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("fires");
    for (const MidnightRuleCase& row : kMidnightRuleCases)
        QTest::addRow("%s", row.name) << row.tickAt.time() << row.fires;
}

void TestScheduleRules::midnightRule()
{
    QFETCH(QTime, now);
    QFETCH(bool, fires);
    QCOMPARE(MidnightRuleFires(now), fires);
}

void TestScheduleRules::alarmRule_data()
{
    QTest::addColumn<QString>("alarmText");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("fires");
    for (const AlarmRuleCase& row : kAlarmRuleCases)
        QTest::addRow("%s", row.name) << row.text() << row.tickAt.time() << row.fires;
}

void TestScheduleRules::alarmRule()
{
    QFETCH(QString, alarmText);
    QFETCH(QTime, now);
    QFETCH(bool, fires);
    // The rule wants a full date and time but the table gives only a time of day, so a fixed date
    // is filled in.
    QCOMPARE(AlarmRuleFires(QDateTime(QDate(2026, 3, 4), now), alarmText), fires);
}

void TestScheduleRules::alarmMomentOnClockChanges_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("alarmText");
    // Wall time together with the UTC offset, as the time alone can't tell the two passes of a
    // repeated hour apart.
    QTest::addColumn<QString>("ringsAt");
    for (const AlarmNightCase& row : kAlarmNightCases)
        QTest::addRow("%s", row.name) << QByteArray(row.zone) << QDate(row.year, row.month, row.day)
                                      << QString::fromLatin1(row.alarmText) << QString::fromLatin1(row.ringsAt);
}

void TestScheduleRules::alarmMomentOnClockChanges()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(QString, alarmText);
    QFETCH(QString, ringsAt);
    // Must come before `noon` and outlive every check below: a QDateTime built without a zone is
    // read in local time.
    const LocalZone local(zone.constData());
    const QDateTime noon(day, QTime(12, 0));

    // The parse result is dereferenced at once, so every row's alarmText must be a valid time.
    const std::optional<QDateTime> moment = alarmMomentOn(day, *parseAlarmTime(alarmText), noon);

    QVERIFY(moment.has_value());
    QCOMPARE(moment->date(), day);
    QCOMPARE(wallTimeAndOffset(*moment), ringsAt);
    // The alarm rings from its moment through 20 seconds after it. For 8:00 that is 08:00:00 to
    // 08:00:20, with 07:59:59 and 08:00:21 both silent.
    QVERIFY(AlarmRuleFires(*moment, alarmText));
    QVERIFY(AlarmRuleFires(moment->addSecs(20), alarmText));
    QVERIFY(!AlarmRuleFires(moment->addSecs(21), alarmText));
    QVERIFY(!AlarmRuleFires(moment->addSecs(-1), alarmText));
    // An hour on, the clocks may read the alarm minute again: it does not ring.
    QVERIFY(!AlarmRuleFires(moment->addSecs(3600), alarmText));
}

void TestScheduleRules::alarmMinutePassedUnrung_data()
{
    QTest::addColumn<QDateTime>("lastCheck");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("missed"); // the moment, or empty

    const QDate day(2026, 3, 4);
    // Builds a local time on 4 March 2026 or some days from it: -1 gives 3 March, -3 gives 1
    // March.
    const auto at = [day](int h, int m, int s, int dayOffset = 0) { return QDateTime(day.addDays(dayOffset), QTime(h, m, s)); };
    QTest::addRow("ticks a second apart miss nothing") << at(7, 59, 59) << at(8, 0, 0) << QString();
    // 08:00:20 is the last second that still rings, so the current tick sounds the alarm itself
    // and nothing counts as missed. One second later, in the next row, it does.
    QTest::addRow("a tick inside the 21 seconds rings, it misses nothing") << at(7, 50, 0) << at(8, 0, 20) << QString();
    QTest::addRow("asleep over the whole 21 seconds") << at(7, 50, 0) << at(8, 0, 21) << "2026-03-04T08:00:00";
    QTest::addRow("asleep from inside the 21 seconds: it rang") << at(8, 0, 5) << at(9, 0, 0) << QString();
    QTest::addRow("asleep until before the alarm") << at(6, 0, 0) << at(7, 59, 0) << QString();
    // From 23:00 to 00:10 no 8:00 goes by: yesterday's was before the last check and today's is
    // still ahead.
    QTest::addRow("asleep across midnight past yesterday's alarm") << at(23, 0, 0, -1) << at(0, 10, 0) << QString();
    QTest::addRow("asleep from yesterday evening past this morning's") << at(21, 0, 0, -1) << at(9, 0, 0) << "2026-03-04T08:00:00";
    // 8:00 passed on 1, 2 and 3 March; only the one on the 3rd is expected.
    QTest::addRow("asleep for days: the last alarm is the one told") << at(7, 0, 0, -3) << at(7, 0, 0) << "2026-03-03T08:00:00";
    QTest::addRow("no check before: nothing to tell") << QDateTime() << at(9, 0, 0) << QString();
    QTest::addRow("the clock set back: nothing to tell") << at(9, 0, 0) << at(7, 0, 0) << QString();
}

void TestScheduleRules::alarmMinutePassedUnrung()
{
    QFETCH(QDateTime, lastCheck);
    QFETCH(QDateTime, now);
    QFETCH(QString, missed);

    // The leading `::` is needed because this slot has the same name as the free function and
    // hides it inside the class.
    const std::optional<QDateTime> moment = ::alarmMinutePassedUnrung(lastCheck, now, QStringLiteral("8:00"));

    QCOMPARE(moment ? moment->toString(Qt::ISODate) : QString(), missed);
    // A text that is no time never reports a missed alarm, whatever the two moments are.
    QVERIFY(!::alarmMinutePassedUnrung(lastCheck, now, QStringLiteral("abc")));
}

void TestScheduleRules::quietHoursRule_data()
{
    QTest::addColumn<QString>("quietHours");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("alarmText");
    QTest::addColumn<QDateTime>("moment");
    // The time the row asked for, kept beside the moment built from it so the test can see whether
    // the two still agree.
    QTest::addColumn<QTime>("wallClock");
    QTest::addColumn<bool>("announces");
    QTest::addColumn<bool>("rings");
    for (const QuietHoursCase& row : quietHoursCases())
        QTest::addRow("%s", row.name.c_str()) << QString::fromLatin1(row.quietHours) << int(minutesOf(row.interval))
                                             << row.alarm() << row.moment() << row.tickAt.time() << row.announces
                                             << row.rings;
}

// The tick's order: the interval rule, held back by the quiet hours, then
// the alarm rule, which they do not touch.
void TestScheduleRules::quietHoursRule()
{
    QFETCH(QString, quietHours);
    QFETCH(int, interval);
    QFETCH(QString, alarmText);
    QFETCH(QDateTime, moment);
    QFETCH(QTime, wallClock);
    QFETCH(bool, announces);
    QFETCH(bool, rings);
    // A row that names a time its day does not show tests nothing.
    QVERIFY(moment.isValid());
    // Validity alone is not enough, since Qt may move a time skipped by a clock change to a
    // neighbouring one instead of marking it invalid.
    QCOMPARE(moment.time(), wallClock);

    const std::optional<QuietHours> quiet = QuietHours::parse(quietHours.toStdString());
    // Only the text oFF may parse to nothing. A mistyped range in the table fails here instead of
    // passing as a row without quiet hours.
    QCOMPARE(quiet.has_value(), quietHours != QLatin1String("oFF"));
    const QTime now = moment.time();
    QCOMPARE(IntervalRuleFires(now, std::int16_t(interval)) && !QuietHoursRuleHolds(now, quiet), announces);
    QCOMPARE(AlarmRuleFires(moment, alarmText), rings);
}

void TestScheduleRules::quietHoursText_data()
{
    QTest::addColumn<QByteArray>("text");
    // Both ends are minutes since midnight: 22:00 is 1320 and 07:00 is 420, so a range over
    // midnight has From greater than To.
    QTest::addColumn<int>("from"); // -1: no quiet hours
    QTest::addColumn<int>("to");

    QTest::addRow("the night") << QByteArray("22:00-07:00") << 22 * 60 << 7 * 60;
    QTest::addRow("hours within the day") << QByteArray("13:05-14:55") << 13 * 60 + 5 << 14 * 60 + 55;
    QTest::addRow("the first and last minute of the day") << QByteArray("00:00-23:59") << 0 << 23 * 60 + 59;
    QTest::addRow("From equal to To is refused") << QByteArray("07:00-07:00") << -1 << -1;
    QTest::addRow("hour 24 is refused") << QByteArray("24:00-07:00") << -1 << -1;
    QTest::addRow("minute 60 is refused") << QByteArray("22:00-07:60") << -1 << -1;
    QTest::addRow("a one-digit hour is refused") << QByteArray("22:00-7:00") << -1 << -1;
    QTest::addRow("a blank after it is refused") << QByteArray("22:00-07:00 ") << -1 << -1;
    QTest::addRow("a blank before it is refused") << QByteArray(" 22:00-07:00") << -1 << -1;
    // The literal is split after the dash because a hex escape takes in every hex digit that
    // follows and would swallow the 07.
    QTest::addRow("an en dash is refused") << QByteArray("22:00\xe2\x80\x93" "07:00") << -1 << -1;
    QTest::addRow("a dot for the colon is refused") << QByteArray("22.00-07:00") << -1 << -1;
    // `+7:00` is as long as `07:00`, so a check of the length alone would let it through.
    QTest::addRow("a sign in a number is refused") << QByteArray("22:00-+7:00") << -1 << -1;
    QTest::addRow("full-width digits are refused") << QByteArray("\xef\xbc\x92\xef\xbc\x92" ":00-07:00") << -1 << -1;
    QTest::addRow("oFF is no time") << QByteArray("oFF") << -1 << -1;
    QTest::addRow("an empty text is no time") << QByteArray("") << -1 << -1;
}

void TestScheduleRules::quietHoursText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, from);
    QFETCH(int, to);
    const std::optional<QuietHours> parsed = QuietHours::parse(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(parsed.has_value(), from != -1);
    if (!parsed)
        return;
    QCOMPARE(parsed->from(), from);
    QCOMPARE(parsed->to(), to);
    // Writing a parsed range back must give the very text it came from, leading zeros included.
    QCOMPARE(QByteArray::fromStdString(parsed->text()), text);
}

void TestScheduleRules::quietHoursFromTheLists_data()
{
    // Exactly four numbers per row, in this order; the test indexes them without checking the
    // length.
    QTest::addColumn<QList<int>>("lists"); // From hour and minute, To hour and minute
    QTest::addColumn<QString>("text");     // empty: refused

    QTest::addRow("the night") << QList<int>{22, 0, 7, 0} << "22:00-07:00";
    QTest::addRow("single digits get their zero") << QList<int>{1, 5, 9, 9} << "01:05-09:09";
    QTest::addRow("From equal to To") << QList<int>{7, 30, 7, 30} << "";
    QTest::addRow("an hour past the day") << QList<int>{24, 0, 7, 0} << "";
    QTest::addRow("a negative minute") << QList<int>{22, -1, 7, 0} << "";
    QTest::addRow("a minute past the hour") << QList<int>{22, 0, 7, 60} << "";
}

void TestScheduleRules::quietHoursFromTheLists()
{
    QFETCH(QList<int>, lists);
    QFETCH(QString, text);
    const std::optional<QuietHours> made = QuietHours::fromHoursAndMinutes(lists[0], lists[1], lists[2], lists[3]);
    QCOMPARE(made ? QString::fromStdString(made->text()) : QString(), text);
}

void TestScheduleRules::minuteOfMoment_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("second");
    QTest::addColumn<qint64>("minutesApart");

    const QTimeZone utc = QTimeZone::utc();
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, utc);
    QTest::addRow("the last millisecond of a minute is in it") << epoch << epoch.addMSecs(59'999) << qint64(0);
    QTest::addRow("the next millisecond starts the next minute") << epoch << epoch.addMSecs(60'000) << qint64(1);
    // Minutes must be rounded down, not toward zero: -1 ms belongs to minute -1, while truncation
    // would put it in minute 0 with the epoch.
    QTest::addRow("a millisecond before the epoch is the minute before")
        << epoch.addMSecs(-1) << epoch << qint64(1);
    // -60,001 ms falls in minute -2 and -60,000 ms in minute -1. Truncation would give -1 for
    // both.
    QTest::addRow("minutes before the epoch run whole")
        << epoch.addMSecs(-60'001) << epoch.addMSecs(-60'000) << qint64(1);
    // 02:30 on the night the clocks go back, once in summer time and once
    // in winter time: the same dial, an hour apart on the time line.
    const QDate fallBack(2026, 10, 25);
    // With fixed offsets of 7200 and 3600 seconds, 02:30 is 00:30 UTC and then 01:30 UTC, hence 60
    // minutes.
    QTest::addRow("the repeated hour is another minute")
        << QDateTime(fallBack, QTime(2, 30), QTimeZone(7200))
        << QDateTime(fallBack, QTime(2, 30), QTimeZone(3600)) << qint64(60);
    QTest::addRow("the seconds within a minute do not count")
        << QDateTime(fallBack, QTime(8, 15, 0), utc) << QDateTime(fallBack, QTime(8, 15, 59, 999), utc) << qint64(0);
}

void TestScheduleRules::minuteOfMoment()
{
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, second);
    QFETCH(qint64, minutesApart);
    // Only the difference is compared, so the test does not depend on where the numbering starts.
    QCOMPARE(minuteOf(second) - minuteOf(first), minutesApart);
}

// Starts a QCoreApplication, so the tests need no display. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestScheduleRules)
#include "test_schedule_rules.moc"
