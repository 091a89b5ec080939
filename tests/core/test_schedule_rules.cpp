/*
 * Checks the rules that decide whether a tick fires an interval announcement, the midnight rule or
 * the alarm, and the minute number that tells moments apart. The rows for the three rules come
 * mainly from the lists in ScheduleRuleCases.h, with each tick cut down to its time of day because
 * the rules take no date. The minute number is tested on full dates with their offsets, since the
 * same dial can stand for two moments.
 */
#include "core/IntervalTable.h"
#include "core/ScheduleRules.h"
#include "tests/core/ScheduleRuleCases.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <cstdint>

namespace {

// Finds an interval by its menu caption, so the case rows need not repeat the stored numbers.
// qFatal ends the program, so a caption that matches no item stops the run and no return value is
// needed after it.
std::int16_t minutesOf(const char* caption)
{
    for (const IntervalItem& item : kIntervalItems)
        if (item.caption == caption)
            return item.minutes;
    qFatal("no interval item is captioned %s", caption);
}

} // namespace

class TestScheduleRules : public QObject {
    Q_OBJECT

private slots:
    void intervalRule_data();
    void intervalRule();
    void midnightRule_data();
    void midnightRule();
    void alarmRule_data();
    void alarmRule();
    void minuteOfMoment_data();
    void minuteOfMoment();
};

void TestScheduleRules::intervalRule_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("fires");

    for (const IntervalRuleCase& row : kIntervalRuleCases)
        QTest::addRow("%s", row.name) << int(minutesOf(row.interval)) << row.tickAt.time() << row.fires;
    // Values no menu item stores.
    QTest::addRow("an interval of 0 announces nothing") << 0 << QTime(8, 0, 0) << false;
    // Eight o'clock sharp is a multiple of five minutes, so a rule that ignored the sign would
    // fire here.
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
    QCOMPARE(AlarmRuleFires(now, alarmText), fires);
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
    // The minute number must round down: -1 ms lies in minute -1, where a division that cuts
    // toward zero would give 0, the epoch's own minute.
    QTest::addRow("a millisecond before the epoch is the minute before")
        << epoch.addMSecs(-1) << epoch << qint64(1);
    // -60,001 ms lies in minute -2 and -60,000 ms starts minute -1; cutting toward zero would put
    // both in -1.
    QTest::addRow("minutes before the epoch run whole")
        << epoch.addMSecs(-60'001) << epoch.addMSecs(-60'000) << qint64(1);
    // 02:30 on the night the clocks go back, once in summer time and once
    // in winter time: the same dial, an hour apart on the time line.
    const QDate fallBack(2026, 10, 25);
    // The offsets are in seconds east of UTC: 02:30 at +2 hours is 00:30 UTC, at +1 hour it is
    // 01:30 UTC, so 60 minutes lie between.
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
    // Only the difference is compared, so rows must name the earlier moment first, and the minute
    // that counts as zero is left open.
    QCOMPARE(minuteOf(second) - minuteOf(first), minutesApart);
}

QTEST_GUILESS_MAIN(TestScheduleRules)
#include "test_schedule_rules.moc"
