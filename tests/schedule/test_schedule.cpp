/*
 * Tests the scheduler through its rules, its controls and its timing: interval announcements, the
 * midnight title, the alarm with its repeats, quiet hours and the chime. Most tests build a
 * ScheduleRig at a chosen moment, set an interval and an alarm, then call one handler or let
 * runUntil() deliver the ticks, and read the rig's logs and the scheduler's state. Clip lengths
 * matter, since playing moves the fake clock and makes later ticks late. A few tests run real
 * timers on a shifted wall clock, and one simulates seven days to watch for drift and memory
 * growth.
 */
#include "core/DateCaption.h"
#include "core/AlarmTime.h"
#include "core/IntervalTable.h"
#include "schedule/AlarmKeys.h"
#include "schedule/QuietHoursDialog.h"
#include "schedule/Scheduler.h"
#include "tests/core/ScheduleRuleCases.h"
#include "tests/schedule/ScheduleRig.h"
#include "tests/support/LocalZone.h"
#include "tests/support/TestWav.h"
#include "tests/support/WorkDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <optional>
#include <thread>

#include <unistd.h>

using Source = ScheduleRig::Source;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer holds freed memory back (256 MB by default) before reuse,
// which would show as growth in the soak test's resident memory. A smaller
// hold fills in the first simulated day; ASAN_OPTIONS still overrides it.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=4";
}
#endif

namespace {

const QDate kDay(2026, 3, 4);
// Each tick falls due this long after its whole second.
constexpr int kTick = Scheduler::kTickAfterSecondMs;

QDateTime on(const QDate& day, const QTime& time)
{
    return QDateTime(day, time);
}

QString captionOf(const IntervalItem& item)
{
    return QString::fromLatin1(item.caption.data(), qsizetype(item.caption.size()));
}

// The wall clock moved by a constant, so that a chosen minute starts soon.
class OffsetClock final : public Clock {
public:
    // A wanted time ahead of the present gives a positive offset and an earlier one a negative
    // offset. It is fixed here, and now() adds it to the running wall clock.
    explicit OffsetClock(const QDateTime& wanted)
        : m_offsetMs(QDateTime::currentDateTime().msecsTo(wanted))
    {
    }
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(m_offsetMs); }

private:
    qint64 m_offsetMs;
};

// Reads the second field of Linux's statm, the resident pages, and multiplies it by the page size.
// Returns -1 when the file cannot be opened or has too few fields.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

// The private slots run as tests in the order they stand here. Each slot ending in _data fills the
// table for the test of the same name, which then runs once for each row.
class TestSchedule : public QObject {
    Q_OBJECT

private slots:
    void intervalSelection_data();
    void intervalSelection();

    void intervalRule_data();
    void intervalRule();
    void announcedMinute_data();
    void announcedMinute();
    void warmUpAheadOfAnnouncedMinutes_data();
    void warmUpAheadOfAnnouncedMinutes();
    void nextTickIsAimedAtTheNextSecond_data();
    void nextTickIsAimedAtTheNextSecond();

    void midnightRule_data();
    void midnightRule();
    void titleCatchesUpWithTheDay_data();
    void titleCatchesUpWithTheDay();
    void midnightAnnouncesBeforeTheNewDate();
    void alarmAtMidnightRingsAfterTheNewDate();
    void rulesReadTheClockAfterTheAnnouncement();

    void stateIsToldOnceTheControlsShowIt();
    void okTakesTheAlarmTime_data();
    void okTakesTheAlarmTime();
    void alarmOnToggledTwice();

    void alarmRule_data();
    void alarmRule();
    void alarmRingsOnceOnNightsTheClocksChange_data();
    void alarmRingsOnceOnNightsTheClocksChange();
    void alarmStartCoversTheWindow();
    void startingAgainKeepsTheRepeatPhase();
    void stopTakesItsKeysAsTheyGoDown_data();
    void stopTakesItsKeysAsTheyGoDown();
    void pressForStopAfterTheLastRepeatDoesNotPressTime();
    void everyTickUpToSecond20StartsTheAlarmAgain();
    void alarmWithoutRestartSpeaks21Times();
    void stopDuringTheAlarmMinute_data();
    void stopDuringTheAlarmMinute();
    void okDuringTheAlarmMinute_data();
    void okDuringTheAlarmMinute();
    void noAlarmWhileTheFrameIsOpen();
    void missedAlarmIsToldOnce_data();
    void missedAlarmIsToldOnce();
    void openingTheFrameLetsARingingAlarmGoOn();
    void announcedAlarmMinuteSpeaksFirst();

    void blockedThreadGetsOneLateTickFromEachTimer();
    void repeatDueInTheBlockingPassTicksOnceLate();
    void sevenDaysOfAnnouncementsAndAlarms();

    void quietHoursRule_data();
    void quietHoursRule();
    void quietNightWithAnAlarmAndTheTimeButton();
    void quietHoursAndChimeItems();
    void quietHoursDialogFromTheMenu_data();
    void quietHoursDialogFromTheMenu();
    void chimeBeforeIntervalAnnouncementsOnly_data();
    void chimeBeforeIntervalAnnouncementsOnly();
};

// --- the interval menu ------------------------------------------------------

void TestSchedule::intervalSelection_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i)
        QTest::addRow("choosing %s marks it alone", kIntervalItems[i].caption.data()) << int(i);
}

void TestSchedule::intervalSelection()
{
    QFETCH(int, index);
    ScheduleRig rig(on(kDay, QTime(10, 7)));
    const auto chosen = std::size_t(index);
    // The next item in the table, with the last one wrapping round to the first. Choosing it
    // beforehand makes the choice under test a real change with an old mark to clear.
    const std::size_t other = (chosen + 1) % kIntervalItems.size();
    rig.scheduler->selectInterval(other);

    rig.scheduler->selectInterval(chosen);

    for (std::size_t i = 0; i < kIntervalItems.size(); ++i) {
        QAction* item = rig.controls.intervalItems[i];
        QCOMPARE(item->objectName().toLatin1().toStdString(), std::string(kIntervalItems[i].menuItem));
        QCOMPARE(item->isChecked(), i == chosen);
    }
    QCOMPARE(rig.scheduler->state().intInterval, kIntervalItems[chosen].minutes);
    const QString label = QStringLiteral("Time Interval  ") + captionOf(kIntervalItems[chosen]);
    QCOMPARE(rig.controls.lblTimeInterval->text(), label);

    // Choosing the marked item again must leave it marked, where a plain toggle would clear it.
    rig.scheduler->selectInterval(chosen);
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i)
        QCOMPARE(rig.controls.intervalItems[i]->isChecked(), i == chosen);
    QCOMPARE(rig.scheduler->state().intInterval, kIntervalItems[chosen].minutes);
    QCOMPARE(rig.controls.lblTimeInterval->text(), label);
}

// --- the interval rule ------------------------------------------------------

void TestSchedule::intervalRule_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QTime>("tickAt");
    QTest::addColumn<bool>("spoken");

    for (const IntervalRuleCase& row : kIntervalRuleCases)
        QTest::addRow("%s", row.name) << QString::fromLatin1(row.interval) << row.tickAt.time() << row.fires;
}

void TestSchedule::intervalRule()
{
    QFETCH(QString, interval);
    QFETCH(QTime, tickAt);
    QFETCH(bool, spoken);
    ScheduleRig rig(on(kDay, tickAt));
    // Moves the alarm from its default of 08:00 to a minute that stays clear of the rows, so that
    // the interval rule is seen by itself.
    rig.setAlarmTime(QStringLiteral("3:33"));
    rig.selectInterval(interval);

    rig.tick();

    QCOMPARE(rig.announcementsBy(Source::Scheduler), spoken ? 1 : 0);
}

// The rows turn on how long an announcement lasts. 08:15 takes three clips, so clips of 300 ms
// speak for 900 ms and clips of 700 ms for 2.1 s, and the tick after them comes on time or late
// accordingly. Whatever second it lands in, the minute must be spoken once.
void TestSchedule::announcedMinute_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<qint64>("clipMs");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("pressTimeAt"); // null: the Time button is not pressed
    QTest::addColumn<QTime>("end");
    QTest::addColumn<QList<QTime>>("spokenAt");

    // Speech starts kTick after the second and lasts 900 ms, so the tick of second 1 still comes
    // on time and has to stay silent.
    QTest::addRow("an announcement ending in second 0 is not followed by a second one")
        << "15min" << qint64(300) << QTime(8, 14, 58) << QTime() << QTime(8, 16)
        << QList<QTime>{QTime(8, 15, 0, kTick)};
    // Three clips of 450 ms last 1.35 s, so the tick due in second 1 is delivered late within that
    // second and has to stay silent too.
    QTest::addRow("an announcement ending in second 1 is not followed by a second one")
        << "15min" << qint64(450) << QTime(8, 14, 58) << QTime() << QTime(8, 16)
        << QList<QTime>{QTime(8, 15, 0, kTick)};
    QTest::addRow("short announcements speak each announced minute once")
        << "1min" << qint64(130) << QTime(8, 14, 58) << QTime() << QTime(8, 17, 30)
        << QList<QTime>{QTime(8, 15, 0, kTick), QTime(8, 16, 0, kTick), QTime(8, 17, 0, kTick)};
    // The button speaks from 08:14:59.700 for 450 ms, until 08:15:00.150. The tick that fell due
    // meanwhile is delivered at that moment and still announces the minute.
    QTest::addRow("the Time button ending in second 0 leaves the minute to be announced")
        << "15min" << qint64(150) << QTime(8, 14, 58) << QTime(8, 14, 59, 700) << QTime(8, 16)
        << QList<QTime>{QTime(8, 15, 0, 150)};
    QTest::addRow("an announcement lasting into second 2 is spoken once")
        << "15min" << qint64(700) << QTime(8, 14, 58) << QTime() << QTime(8, 16)
        << QList<QTime>{QTime(8, 15, 0, kTick)};
    // Three seconds of speech from 10:14:59 end at 10:15:02. The late tick finds the announcing
    // seconds gone, so 10:15 is not made up and 10:30 is next.
    QTest::addRow("the Time button busy through seconds 0 and 1 loses the minute")
        << "15min" << qint64(1000) << QTime(10, 14, 58) << QTime(10, 14, 59) << QTime(10, 31)
        << QList<QTime>{QTime(10, 30, 0, kTick)};
    // The interval counts from the full hour on the clock, not from the moment it was chosen;
    // otherwise the next announcement would come at 11:07.
    QTest::addRow("1hour chosen at 10:07 speaks next at 11:00")
        << "1hour" << qint64(2100) << QTime(10, 7) << QTime() << QTime(11, 1)
        << QList<QTime>{QTime(11, 0, 0, kTick)};
    QTest::addRow("2min speaks at every even minute, 0 included")
        << "2min" << qint64(2100) << QTime(9, 57, 30) << QTime() << QTime(10, 3)
        << QList<QTime>{QTime(9, 58, 0, kTick), QTime(10, 0, 0, kTick), QTime(10, 2, 0, kTick)};
    QTest::addRow("Nothing never speaks")
        << "Nothing" << qint64(300) << QTime(9, 58) << QTime() << QTime(10, 2)
        << QList<QTime>{};
}

void TestSchedule::announcedMinute()
{
    QFETCH(QString, interval);
    QFETCH(qint64, clipMs);
    QFETCH(QTime, start);
    QFETCH(QTime, pressTimeAt);
    QFETCH(QTime, end);
    QFETCH(QList<QTime>, spokenAt);
    ScheduleRig rig(on(kDay, start), clipMs);
    // Keeps the default alarm at 08:00 away from these rows; its repeats would speak too and move
    // the clock.
    rig.setAlarmTime(QStringLiteral("3:33"));
    rig.selectInterval(interval);

    if (pressTimeAt.isValid()) {
        // The button's speech moves the clock without running ticks. runUntil() below then hands
        // over the one that fell due meanwhile, late.
        rig.runUntil(pressTimeAt);
        rig.pressTime();
    }
    rig.runUntil(end);

    QList<QTime> spoken;
    for (const QDateTime& at : rig.announcementTimesBy(Source::Scheduler))
        spoken << at.time();
    QCOMPARE(spoken, spokenAt);
}

// Clips are made ready by the tick in second 58 of the minute before, both for an interval minute
// and for the alarm's minute. The number of clips follows the time: 08:15 needs hour, tens and
// units, while 11:00 needs the hour alone.
void TestSchedule::warmUpAheadOfAnnouncedMinutes_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end");
    QTest::addColumn<QList<QTime>>("warmedUpAt");
    QTest::addColumn<QStringList>("clips"); // of each warm-up, all the same minute

    const QStringList eightFifteen{"Voice/08h.wav", "Voice/10.wav", "Voice/05m.wav"};
    QTest::addRow("an interval minute is prepared two seconds ahead")
        << "15min" << "3:33" << QTime(8, 14, 50) << QTime(8, 15, 30) << QList<QTime>{QTime(8, 14, 58, kTick)} << eightFifteen;
    QTest::addRow("a minute no rule announces is not prepared")
        << "15min" << "3:33" << QTime(8, 15, 30) << QTime(8, 16, 30) << QList<QTime>{} << QStringList{};
    // The interval is Nothing, so the alarm alone causes the preparation. The run goes on to
    // second 3 because the alarm first speaks one second after it starts.
    QTest::addRow("the alarm minute is prepared")
        << "Nothing" << "6:45" << QTime(6, 44, 50) << QTime(6, 45, 3) << QList<QTime>{QTime(6, 44, 58, kTick)}
        << QStringList{"Voice/06h.wav", "Voice/40.wav", "Voice/05m.wav"};
    QTest::addRow("the full hour is prepared with its one clip")
        << "1hour" << "3:33" << QTime(10, 59, 50) << QTime(11, 0, 5) << QList<QTime>{QTime(10, 59, 58, kTick)}
        << QStringList{"Voice/11h.wav"};
    QTest::addRow("Nothing and no alarm prepare nothing")
        << "Nothing" << "3:33" << QTime(9, 58, 50) << QTime(10, 0, 10) << QList<QTime>{} << QStringList{};
}

void TestSchedule::warmUpAheadOfAnnouncedMinutes()
{
    QFETCH(QString, interval);
    QFETCH(QString, alarm);
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    QFETCH(QList<QTime>, warmedUpAt);
    QFETCH(QStringList, clips);
    ScheduleRig rig(on(kDay, start), 300);
    rig.setAlarmTime(alarm);
    rig.selectInterval(interval);

    rig.runUntil(end);

    QList<QTime> times;
    for (const QDateTime& at : rig.device.warmedUpAt)
        times << at.time();
    QCOMPARE(times, warmedUpAt);
    // Several warm-ups in one run would all have to hold the same clips, as the row gives a single
    // list.
    for (const QStringList& paths : rig.device.warmedUp)
        QCOMPARE(paths, clips);
    // What was prepared is what the tick then played.
    if (!clips.isEmpty())
        QCOMPARE(rig.device.played.mid(0, clips.size()), clips);

    // Preparing leaves the announcement's texts alone.
    const QString spoken = rig.announcer->strNowText;
    const QString hourClip = rig.announcer->strHourWav;
    // 01:23 lies far from the spoken minute, so a warm-up that wrote to the announcer's own texts
    // would show in the two comparisons after it.
    rig.announcer->warmUpFor(on(kDay, QTime(1, 23)));
    QCOMPARE(rig.announcer->strNowText, spoken);
    QCOMPARE(rig.announcer->strHourWav, hourClip);
}

void TestSchedule::nextTickIsAimedAtTheNextSecond_data()
{
    QTest::addColumn<int>("msIntoSecond");
    QTest::addRow("tick on time") << 0;
    QTest::addRow("tick a few ms late") << 4;
    QTest::addRow("tick a third of a second late") << 330;
    QTest::addRow("tick at the end of its second") << 999;
}

// A tick must set the next one from the clock and not simply a second later. At 08:15:00.330 the
// interval has to lie from 670 to 719 ms, which lands within 50 ms after 08:15:01; a plain 1000 ms
// would land at 08:15:01.330 and carry the lateness on.
void TestSchedule::nextTickIsAimedAtTheNextSecond()
{
    QFETCH(int, msIntoSecond);
    const QDateTime tickAt = on(kDay, QTime(8, 15, 0, msIntoSecond));
    const QDateTime nextSecond = on(kDay, QTime(8, 15, 1));
    ScheduleRig rig(tickAt, 700);
    rig.selectInterval(QStringLiteral("15min"));
    // Starts with the plain interval, so that the aim checked below must come from the tick
    // itself.
    rig.controls.Timer2->start(1000);

    // Aimed as the tick begins, so the aim holds while the tick announces.
    std::optional<QDateTime> dueDuringAnnouncement;
    // Read while the tick is speaking: an aim taken only after the 700 ms clips would not be in
    // place yet.
    rig.onAnnouncement = [&] {
        if (rig.controls.Timer2->isActive())
            dueDuringAnnouncement = tickAt.addMSecs(rig.controls.Timer2->interval());
    };
    rig.tick();

    QVERIFY(dueDuringAnnouncement.has_value());
    QVERIFY2(*dueDuringAnnouncement >= nextSecond && *dueDuringAnnouncement < nextSecond.addMSecs(50),
        qPrintable(dueDuringAnnouncement->toString(Qt::ISODateWithMs)));
    QVERIFY(rig.controls.Timer2->isActive());

    // O.K. starts the scheduler aimed the same way.
    rig.clock.set(tickAt);
    rig.openAlarmFrame();
    QVERIFY(!rig.controls.Timer2->isActive());
    // Calls the handler directly, since the due time is worked out here and the rig's own record
    // of it is not used.
    rig.scheduler->cmdAlrmOK_Click();
    QVERIFY(rig.controls.Timer2->isActive());
    const QDateTime dueAfterOK = tickAt.addMSecs(rig.controls.Timer2->interval());
    QVERIFY2(dueAfterOK >= nextSecond && dueAfterOK < nextSecond.addMSecs(50),
        qPrintable(dueAfterOK.toString(Qt::ISODateWithMs)));
}

// --- the midnight rule ------------------------------------------------------

void TestSchedule::midnightRule_data()
{
    QTest::addColumn<QTime>("tickAt");
    QTest::addColumn<bool>("refreshed");
    for (const MidnightRuleCase& row : kMidnightRuleCases)
        QTest::addRow("%s", row.name) << row.tickAt.time() << row.fires;
}

void TestSchedule::midnightRule()
{
    QFETCH(QTime, tickAt);
    QFETCH(bool, refreshed);
    ScheduleRig rig(on(kDay, tickAt));
    // A title that no date gives, so that it survives unless the tick writes a new one.
    rig.window.setWindowTitle(QStringLiteral("yesterday"));

    rig.tick();

    QCOMPARE(rig.window.windowTitle(), refreshed ? dateCaption(kDay, QLocale::system()) : QStringLiteral("yesterday"));
}

// At midnight the 5min interval also announces, as minute 0 is a multiple of five. The title is
// read as the speech starts and must still be the old one; after the same tick it must be the new
// date.
void TestSchedule::midnightAnnouncesBeforeTheNewDate()
{
    ScheduleRig rig(on(kDay, QTime(0, 0, 0, 5)), 400);
    rig.selectInterval(QStringLiteral("5min"));
    rig.window.setWindowTitle(QStringLiteral("yesterday"));
    QStringList titleWhileSpeaking;
    rig.onAnnouncement = [&] { titleWhileSpeaking << rig.window.windowTitle(); };

    rig.tick();

    QCOMPARE(titleWhileSpeaking, QStringList{QStringLiteral("yesterday")});
    QCOMPARE(rig.window.windowTitle(), dateCaption(kDay, QLocale::system()));
    QCOMPARE(rig.schedulerTicks.size(), 1);
}

namespace {

// Records whether the alarm rang when the window's title changed.
class TitleWatcher final : public QObject {
public:
    explicit TitleWatcher(ScheduleRig& rig)
        : m_rig(rig)
    {
        // Qt sends the title change event straight from setWindowTitle(), so the filter sees the
        // alarm as it is at that very moment in the tick.
        rig.window.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowTitleChange)
            ringingAtChange << m_rig.ringing();
        // Passing the event on leaves the window's own handling as it is.
        return false;
    }
    QList<bool> ringingAtChange;

private:
    ScheduleRig& m_rig;
};

} // namespace

// One tick does both jobs in a fixed order. The watcher must see a single title change while the
// alarm is still silent, and after the tick the alarm must ring.
void TestSchedule::alarmAtMidnightRingsAfterTheNewDate()
{
    ScheduleRig rig(on(kDay, QTime(0, 0, 0, 5)));
    rig.setAlarmTime(QStringLiteral("0:00"));
    rig.window.setWindowTitle(QStringLiteral("yesterday"));
    TitleWatcher watcher(rig);

    rig.tick();

    QCOMPARE(watcher.ringingAtChange, QList<bool>{false});
    QCOMPARE(rig.window.windowTitle(), dateCaption(kDay, QLocale::system()));
    QVERIFY(rig.ringing());
}

// The clock jumps from one moment to another without ticks between, as over a sleep. The last
// column follows from the jump: from 23:59:40 to 00:02:40 no 08:00 lies between, while 15:17 the
// next day leaves one behind. Setting the clock back a day changes the date but misses no alarm.
void TestSchedule::titleCatchesUpWithTheDay_data()
{
    QTest::addColumn<QDateTime>("stoppedAt");
    QTest::addColumn<QDateTime>("goesOnAt");
    QTest::addColumn<bool>("refreshed"); // by the first tick after going on
    QTest::addColumn<bool>("missesTheAlarm"); // 08:00 passed meanwhile

    const QDateTime lateEvening = on(kDay, QTime(23, 59, 40));
    // 00:02:40 is beyond the first minute of the day, so the title has to be put right by noticing
    // the changed date.
    QTest::addRow("stopped 180 s across midnight") << lateEvening << on(kDay.addDays(1), QTime(0, 2, 40)) << true << false;
    QTest::addRow("asleep until the next afternoon") << lateEvening << on(kDay.addDays(1), QTime(15, 17, 3)) << true << true;
    QTest::addRow("asleep across two midnights") << on(kDay, QTime(12, 0)) << on(kDay.addDays(2), QTime(9, 30)) << true << true;
    QTest::addRow("clock set forward past midnight") << on(kDay, QTime(14, 0)) << on(kDay.addDays(1), QTime(14, 0, 1)) << true << true;
    QTest::addRow("clock set back a day") << on(kDay, QTime(14, 0)) << on(kDay.addDays(-1), QTime(14, 0)) << true << false;
    QTest::addRow("asleep within one day") << on(kDay, QTime(1, 0)) << on(kDay, QTime(23, 59, 30)) << false << true;
}

// The first tick after the clock goes on puts the title right when its day
// has gone by, wherever in the day it finds itself.
void TestSchedule::titleCatchesUpWithTheDay()
{
    QFETCH(QDateTime, stoppedAt);
    QFETCH(QDateTime, goesOnAt);
    QFETCH(bool, refreshed);
    QFETCH(bool, missesTheAlarm);
    // Five seconds of ordinary ticks come first, so that the scheduler has seen the old day before
    // the jump.
    ScheduleRig rig(stoppedAt.addSecs(-5));
    rig.face->ShowDateCaption();
    const QString before = rig.window.windowTitle();
    rig.runUntil(stoppedAt);
    TitleWatcher watcher(rig);

    // Besides hiding the warning, this makes the test fail when the warning does not come.
    if (missesTheAlarm)
        QTest::ignoreMessage(QtWarningMsg, "The alarm at 08:00 was missed while the computer was asleep.");
    // Moving the clock by hand runs no tick for the time in between, which is what a sleeping
    // computer looks like to the scheduler.
    rig.clock.set(goesOnAt);
    rig.tick();

    QCOMPARE(rig.window.windowTitle(), dateCaption(refreshed ? goesOnAt.date() : stoppedAt.date(), QLocale::system()));
    QCOMPARE(watcher.ringingAtChange.size(), refreshed ? 1 : 0);
    QCOMPARE(before, dateCaption(stoppedAt.date(), QLocale::system()));
    // The ticks after say nothing more, unless it is the first minute of a day.
    rig.runUntil(goesOnAt.addSecs(3));
    if (goesOnAt.time() >= QTime(0, 1))
        QCOMPARE(watcher.ringingAtChange.size(), refreshed ? 1 : 0);
}

void TestSchedule::rulesReadTheClockAfterTheAnnouncement()
{
    // Three files of 20 s: the announcement of 23:59 ends in the new day.
    ScheduleRig rig(on(kDay, QTime(23, 59, 1)), 20000);
    // 23:59 takes three clips, so the speech lasts from 23:59:01 to 00:00:01. The title and the
    // alarm at 0:00 are then judged within the same tick and must use the time after the speech,
    // when both are due.
    rig.selectInterval(QStringLiteral("1min"));
    rig.setAlarmTime(QStringLiteral("0:00"));
    rig.window.setWindowTitle(QStringLiteral("yesterday"));

    rig.tick();

    QCOMPARE(rig.announcementsBy(Source::Scheduler), 1);
    QCOMPARE(rig.clock.now(), on(kDay.addDays(1), QTime(0, 0, 1)));
    QCOMPARE(rig.window.windowTitle(), dateCaption(kDay.addDays(1), QLocale::system()));
    QVERIFY(rig.ringing());
}

// --- the schedule's state -------------------------------------------------

namespace {

// What the controls show that differs from the state; empty when they agree.
QString controlsDisagree(const ScheduleRig& rig, const ScheduleState& state)
{
    QStringList out;
    if (state.intervalItem) {
        for (std::size_t i = 0; i < kIntervalItems.size(); ++i)
            if (rig.controls.intervalItems[i]->isChecked() != (i == *state.intervalItem))
                out << QStringLiteral("mark of item %1").arg(i);
        if (rig.controls.lblTimeInterval->text() != QStringLiteral("Time Interval  ") + captionOf(kIntervalItems[*state.intervalItem]))
            out << rig.controls.lblTimeInterval->text();
    }
    if (!state.strAlarmTime.isEmpty() && rig.controls.lblAlarmTime->text() != QStringLiteral("alarm ") + state.strAlarmTime)
        out << rig.controls.lblAlarmTime->text();
    // The label has to be shown exactly while the alarm mark is on, so hidden equal to on means
    // that they disagree.
    if (rig.controls.mnuAlarmOn->isChecked() != state.alarmOn || rig.controls.lblAlarmTime->isHidden() == state.alarmOn)
        out << QStringLiteral("AlarmON mark or label");
    // An open frame may hold text that is still being typed, so the box is compared only while the
    // frame is closed.
    if (rig.controls.fraAlarmSet->isHidden() && rig.controls.txtAlarmTime->text() != state.alarmText)
        out << rig.controls.txtAlarmTime->text();
    return out.join(QStringLiteral(", "));
}

} // namespace

// Each change of the state is told once, after the controls show it; what
// is typed in the open frame is no change until O.K.
void TestSchedule::stateIsToldOnceTheControlsShowIt()
{
    ScheduleRig rig(on(kDay, QTime(8, 0, 3)));
    QList<ScheduleState> told;
    QStringList disagreements;
    // The listener compares the state it is told with the one the scheduler holds and with the
    // controls, so a signal sent too early shows up as a disagreement.
    QObject::connect(rig.scheduler.get(), &Scheduler::stateChanged, [&](const ScheduleState& state) {
        if (!(state == rig.scheduler->state()))
            disagreements << QStringLiteral("told a state the scheduler does not hold");
        if (const QString d = controlsDisagree(rig, state); !d.isEmpty())
            disagreements << d;
        told << state;
    });
    // Counts the signals since the last step and starts again from zero, so each action below
    // answers for its own signals.
    const auto step = [&](qsizetype expectedTellings) {
        const qsizetype n = told.size();
        told.clear();
        return n == expectedTellings;
    };

    rig.selectInterval(QStringLiteral("15min"));
    QVERIFY(step(1));
    QCOMPARE(rig.scheduler->state().intInterval, std::int16_t(15));
    QCOMPARE(rig.scheduler->state().intervalItem, intervalIndex("mnu15Min"));
    // The same choice again changes nothing and must therefore send nothing.
    rig.selectInterval(QStringLiteral("15min"));
    QVERIFY(step(0));

    rig.openAlarmFrame();
    // Selecting the old text lets the typed keys replace 8:00 instead of adding to it.
    rig.controls.txtAlarmTime->selectAll();
    QTest::keyClicks(rig.controls.txtAlarmTime, QStringLiteral("6:45"));
    QVERIFY(step(0));
    QCOMPARE(rig.scheduler->state().alarmText, QStringLiteral("8:00"));
    // Empty until an alarm time is first taken: typing alone does not take it.
    QVERIFY(rig.scheduler->state().strAlarmTime.isEmpty());
    rig.pressOK();
    QVERIFY(step(1));
    QCOMPARE(rig.scheduler->state().alarmText, QStringLiteral("6:45"));
    QCOMPARE(rig.scheduler->state().strAlarmTime, QStringLiteral("06:45"));

    rig.scheduler->mnuAlarmOn_Click();
    QVERIFY(step(1));
    QVERIFY(rig.scheduler->state().alarmOn);

    // Restoring sets the box as well, with the hour padded to 08:00, where O.K. leaves the text as
    // typed.
    rig.scheduler->restoreAlarmTime(QTime(8, 0));
    QVERIFY(step(1));
    QCOMPARE(rig.scheduler->state().alarmText, QStringLiteral("08:00"));
    QCOMPARE(rig.controls.txtAlarmTime->text(), QStringLiteral("08:00"));

    rig.tick();
    QVERIFY(rig.ringing());
    QVERIFY(step(0)); // the count was 0 already
    rig.repeatTick();
    QVERIFY(step(1));
    QCOMPARE(rig.scheduler->state().intAlarmCount, std::int16_t(1));
    // Stop sets the count back from 1 to 0, which is a change and is told, unlike the start above.
    rig.pressStop();
    QVERIFY(step(1));
    QCOMPARE(rig.scheduler->state().intAlarmCount, std::int16_t(0));

    QCOMPARE(disagreements, QStringList{});
}

// --- the alarm time ---------------------------------------------------------

void TestSchedule::okTakesTheAlarmTime_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<QString>("alarmTime");

    QTest::addRow("8:00 stays as typed and reads 08:00") << "8:00" << "8:00" << "08:00";
    QTest::addRow("full-width time stays as typed") << QStringLiteral(u"７：３０") << QStringLiteral(u"７：３０") << "07:30";
    QTest::addRow("seconds are dropped from the alarm time") << "23:59:59" << "23:59:59" << "23:59";
    QTest::addRow("empty text keeps the time in effect") << "" << "6:45" << "06:45";
    QTest::addRow("letters keep the time in effect") << "abc" << "6:45" << "06:45";
    QTest::addRow("25:00 keeps the time in effect") << "25:00" << "6:45" << "06:45";
    QTest::addRow("minute 60 keeps the time in effect") << "8:60" << "6:45" << "06:45";
}

void TestSchedule::okTakesTheAlarmTime()
{
    QFETCH(QString, typed);
    QFETCH(QString, boxAfter);
    QFETCH(QString, alarmTime);
    ScheduleRig rig(on(kDay, QTime(5, 0)));
    // Gives the invalid rows an earlier time to fall back to, different from the default.
    rig.setAlarmTime(QStringLiteral("6:45"));

    rig.openAlarmFrame();
    QVERIFY(!rig.controls.fraAlarmSet->isHidden());
    QVERIFY(!rig.controls.Timer2->isActive());
    rig.controls.txtAlarmTime->setText(typed);
    rig.pressOK();

    QCOMPARE(rig.controls.txtAlarmTime->text(), boxAfter);
    QCOMPARE(rig.scheduler->state().strAlarmTime, alarmTime);
    QCOMPARE(rig.controls.lblAlarmTime->text(), QStringLiteral("alarm ") + alarmTime);
    QVERIFY(rig.controls.fraAlarmSet->isHidden());
    QVERIFY(rig.controls.Timer2->isActive());
    // AlarmON stays unmarked here and the alarm rings below all the same: the item governs the
    // mark and the label, not the ringing.
    QVERIFY(!rig.controls.mnuAlarmOn->isChecked());
    QVERIFY(rig.controls.lblAlarmTime->isHidden());

    // The alarm rings at the minute the label shows, and not at 06:45 when
    // another valid time was confirmed.
    const QTime alarm = QTime::fromString(alarmTime, QStringLiteral("HH:mm"));
    // Checked two seconds before the alarm minute and one second into it, so the start has to fall
    // in that gap.
    rig.runUntil(alarm.addSecs(-2));
    QVERIFY(!rig.ringing());
    rig.runUntil(alarm.addSecs(1));
    QVERIFY(rig.ringing());
}

void TestSchedule::alarmOnToggledTwice()
{
    ScheduleRig rig(on(kDay, QTime(5, 0)));
    QAction* mnuAlarmOn = rig.controls.mnuAlarmOn;
    QLabel* lblAlarmTime = rig.controls.lblAlarmTime;

    // With no alarm time confirmed yet, the first switching on takes it from the box: 8:00 is read
    // as 08:00 and the box keeps its text.
    rig.scheduler->mnuAlarmOn_Click();
    QVERIFY(mnuAlarmOn->isChecked());
    QVERIFY(!lblAlarmTime->isHidden());
    QCOMPARE(rig.scheduler->state().strAlarmTime, QStringLiteral("08:00"));
    QCOMPARE(lblAlarmTime->text(), QStringLiteral("alarm 08:00"));
    QCOMPARE(rig.controls.txtAlarmTime->text(), QStringLiteral("8:00"));

    rig.openAlarmFrame();
    // Typed in the open frame without O.K., this text must not become the alarm time when AlarmON
    // is switched.
    rig.controls.txtAlarmTime->setText(QStringLiteral("9:30"));
    rig.scheduler->mnuAlarmOn_Click();
    QVERIFY(!mnuAlarmOn->isChecked());
    QVERIFY(lblAlarmTime->isHidden());
    QCOMPARE(rig.scheduler->state().strAlarmTime, QStringLiteral("08:00"));
    QCOMPARE(lblAlarmTime->text(), QStringLiteral("alarm 08:00"));
}

// --- the alarm --------------------------------------------------------------

void TestSchedule::alarmRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("tickAt");
    QTest::addColumn<bool>("starts");

    for (const AlarmRuleCase& row : kAlarmRuleCases)
        QTest::addRow("%s", row.name) << row.text() << row.tickAt.time() << row.fires;
}

void TestSchedule::alarmRule()
{
    QFETCH(QString, text);
    QFETCH(QTime, tickAt);
    QFETCH(bool, starts);
    ScheduleRig rig(on(kDay, tickAt));
    rig.setAlarmTime(text);

    rig.tick();

    // A single tick decides whether the alarm starts. Starting shows Stop and leaves the count at
    // 0, and it says nothing: the first words come with the first repeat a second later.
    QCOMPARE(rig.ringing(), starts);
    QCOMPARE(rig.controls.cmdAlarmStop->isHidden(), !starts);
    QCOMPARE(rig.scheduler->state().intAlarmCount, std::int16_t(0));
    QCOMPARE(rig.announcements.size(), 0);
}

void TestSchedule::alarmRingsOnceOnNightsTheClocksChange_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("alarmText");
    QTest::addColumn<QStringList>("startsAt");
    for (const AlarmNightCase& row : kAlarmNightCases)
        QTest::addRow("%s", row.name) << QByteArray(row.zone) << QDate(row.year, row.month, row.day)
                                      << QString::fromLatin1(row.alarmText) << QStringList{QString::fromLatin1(row.ringsAt)};
}

// The whole night, tick by tick, from the evening before to the morning
// after, with the clock walking the time line as a real one does.
void TestSchedule::alarmRingsOnceOnNightsTheClocksChange()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(QString, alarmText);
    QFETCH(QStringList, startsAt);
    // Stands before the rig because the local times built below have to be read in the row's zone.
    const LocalZone local(zone.constData());
    // Clips of 130 ms keep an announcement of three clips at 390 ms, so the repeats and the
    // scheduler stay on time through the night.
    ScheduleRig rig(on(day.addDays(-1), QTime(23, 30)), 130);
    rig.setAlarmTime(alarmText);

    rig.runUntil(on(day, QTime(5, 0)));

    QStringList starts;
    for (const ScheduleRig::SchedulerTick& tick : rig.schedulerTicks)
        if (tick.startedRinging)
            starts << wallTimeAndOffset(tick.at);
    QCOMPARE(starts, startsAt);
    QVERIFY(!rig.ringing());
    // Each started run spoke to its end: 21 repeats after its last start.
    QVERIFY(rig.announcementsBy(Source::Repeat) >= 21);
}

void TestSchedule::alarmStartCoversTheWindow()
{
    ScheduleRig rig(on(kDay, QTime(8, 0)));
    rig.window.show();
    // Places and sizes are compared below, so the window must really be on the screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    QPushButton* stop = rig.controls.cmdAlarmStop;

    rig.scheduler->cmdAlarmTest_Click();

    QVERIFY(stop->isVisible());
    QCOMPARE(stop->pos(), QPoint(0, 0));
    QCOMPARE(stop->size(), rig.window.frameGeometry().size());
    QWidget* central = rig.window.centralWidget();
    // childAt() gives the topmost child at a point. Stop was created first and lies lowest until
    // the alarm raises it, so finding it over the label and the Time button proves the raising.
    QCOMPARE(central->childAt(rig.controls.lblTimeInterval->geometry().center()), stop);
    QCOMPARE(central->childAt(rig.cmdNowTime->geometry().center()), stop);
    QMenuBar* menuBar = rig.window.menuBar();
    // Stop belongs to the central widget and cannot cover the menu bar, which stays within reach
    // while the alarm rings.
    QCOMPARE(rig.window.childAt(menuBar->geometry().center()), menuBar);

    // Stop keeps the place and size of its last start.
    rig.pressStop();
    QVERIFY(stop->isHidden());
    QCOMPARE(stop->size(), rig.window.frameGeometry().size());
}

namespace {

// The rig's buttons wired as the main window wires them, shown and holding
// the keyboard, Time with the focus.
bool wireButtons(ScheduleRig& rig)
{
    QObject::connect(rig.controls.cmdAlarmStop, &QPushButton::clicked, [&rig] { rig.pressStop(); });
    QObject::connect(rig.cmdNowTime, &QPushButton::clicked, [&rig] { rig.pressTime(); });
    rig.window.show();
    // Reports failure through the return value, because a check failing in a helper would not end
    // the calling test.
    if (!QTest::qWaitForWindowActive(&rig.window))
        return false;
    rig.cmdNowTime->setFocus();
    return QApplication::focusWidget() == rig.cmdNowTime;
}

} // namespace

void TestSchedule::stopTakesItsKeysAsTheyGoDown_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addRow("Space") << QKeyCombination(Qt::Key_Space);
    QTest::addRow("Return") << QKeyCombination(Qt::Key_Return);
    QTest::addRow("keypad Enter") << QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter);
}

// The alarm hands Stop the focus; the key stops it as it goes down, so that
// a press handled after an announcement stops the alarm before the next
// repeat, and its release, reaching Time, presses nothing.
void TestSchedule::stopTakesItsKeysAsTheyGoDown()
{
    QFETCH(QKeyCombination, key);
    ScheduleRig rig(on(kDay, QTime(8, 0, 3)));
    QVERIFY(wireButtons(rig));
    // 08:00:03 lies within the seconds that start the default alarm, so one tick is enough to make
    // it ring.
    rig.tick();
    QVERIFY(rig.ringing());
    QCOMPARE(QApplication::focusWidget(), rig.controls.cmdAlarmStop);
    rig.repeatTick();
    QCOMPARE(rig.announcementsBy(ScheduleRig::Source::Repeat), 1);

    // Sent to the window and not to a button, so that Qt passes it to the widget with the focus at
    // that moment. The press goes to Stop and the release, after the focus has moved back, to
    // Time. A plain button would act on Space only at the release.
    QTest::keyPress(rig.window.windowHandle(), key.key(), key.keyboardModifiers());
    QVERIFY(!rig.ringing());
    QVERIFY(rig.controls.cmdAlarmStop->isHidden());
    QCOMPARE(QApplication::focusWidget(), rig.cmdNowTime);
    QTest::keyRelease(rig.window.windowHandle(), key.key(), key.keyboardModifiers());
    QCOMPARE(rig.announcementsBy(ScheduleRig::Source::Button), 0);
    QCOMPARE(rig.announcementsBy(ScheduleRig::Source::Repeat), 1);
}

// The 21st repeat ends the alarm while a press meant for Stop waits behind
// its announcement; handled a moment later, it must not speak the time again.
// A press of Time made once the alarm is over speaks as ever.
void TestSchedule::pressForStopAfterTheLastRepeatDoesNotPressTime()
{
    ScheduleRig rig(on(kDay, QTime(8, 0, 3)));
    QVERIFY(wireButtons(rig));
    rig.tick();
    QVERIFY(rig.ringing());
    for (int i = 0; i < 20; ++i)
        rig.repeatTick();
    QVERIFY(rig.ringing());
    rig.repeatTick();
    QVERIFY(!rig.ringing());
    QCOMPARE(QApplication::focusWidget(), rig.cmdNowTime);

    QTest::keyClick(rig.window.windowHandle(), Qt::Key_Space);
    QCOMPARE(rig.announcementsBy(ScheduleRig::Source::Button), 0);

    // The waiting is done in real time, since the fake clock does not measure the span in which
    // such presses are held off. The extra 150 ms keep clear of its edge.
    QTest::qWait(AlarmKeys::kPressesForStopMs + 150);
    QTest::keyClick(rig.window.windowHandle(), Qt::Key_Space);
    QCOMPARE(rig.announcementsBy(ScheduleRig::Source::Button), 1);
}

void TestSchedule::startingAgainKeepsTheRepeatPhase()
{
    ScheduleRig rig(on(kDay, QTime(8, 0)));
    QTimer* repeat = rig.controls.tmrAlarmInt;
    rig.scheduler->cmdAlarmTest_Click();
    QVERIFY(repeat->isActive());
    // Seven repeats bring the count to 7, so that Stop has something to reset.
    for (int i = 0; i < 7; ++i)
        rig.repeatTick();
    QCOMPARE(rig.scheduler->state().intAlarmCount, std::int16_t(7));
    rig.pressStop();
    rig.scheduler->cmdAlarmTest_Click();
    // Holding the thread lets real time pass without a timeout being delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    rig.scheduler->cmdAlarmTest_Click();

    QVERIFY(repeat->isActive());
    // About 700 ms of the 1000 remain when the timer was left running. A restart would put it back
    // near 1000 and fail, and 750 leaves some room for rounding.
    QVERIFY2(repeat->remainingTime() <= 750, qPrintable(QString::number(repeat->remainingTime())));
    QCOMPARE(rig.scheduler->state().intAlarmCount, std::int16_t(0));
    QVERIFY(!rig.controls.cmdAlarmStop->isHidden());
}

// The tick of each second from 0 to 20 starts the alarm anew, which makes 21 starts, and sets the
// count back to 0. The 21 repeats after the last start run from second 20 to second 40.
void TestSchedule::everyTickUpToSecond20StartsTheAlarmAgain()
{
    ScheduleRig rig(on(kDay, QTime(7, 59, 58)));
    rig.runUntil(QTime(8, 3));

    const QDateTime minuteStart = on(kDay, QTime(8, 0));
    const QDateTime lastStartSecond = on(kDay, QTime(8, 0, 21));
    qsizetype lastStart = -1;
    int starts = 0;
    for (const auto& tick : rig.schedulerTicks) {
        if (tick.at < minuteStart) {
            QVERIFY(!tick.ringingAfter);
        } else if (tick.at < lastStartSecond) {
            // The first repeat comes in second 1, after that second's tick because the scheduler
            // goes first on equal times. From second 2 on a tick therefore finds a count of 1.
            QVERIFY2(tick.ringingAfter && tick.countAfter == 0, qPrintable(tick.at.toString(Qt::ISODateWithMs)));
            // A repeat spoke since the start before, and this start undid its count.
            if (tick.at >= minuteStart.addSecs(2))
                QCOMPARE(tick.countBefore, 1);
            // Remembers how long the announcement log was after the latest start, which marks
            // where the final run of repeats begins.
            lastStart = tick.announcementsAfter;
            ++starts;
        } else if (tick.ringingAfter) {
            // Ticks after second 20 leave the count alone; otherwise the alarm could not reach its
            // end.
            QCOMPARE(tick.countAfter, tick.countBefore);
        }
    }
    QCOMPARE(starts, 21);
    const int repeatsAfterLastStart = int(std::count_if(rig.announcements.cbegin() + lastStart,
        rig.announcements.cend(), [](const auto& a) { return a.source == Source::Repeat; }));
    QCOMPARE(repeatsAfterLastStart, 21);
    // In all, with announcements shorter than a second: one a second from
    // second 1 to second 40 of the alarm minute.
    const QVector<QDateTime> repeats = rig.announcementTimesBy(Source::Repeat);
    QCOMPARE(repeats.size(), 40);
    QCOMPARE(repeats.first().time().second(), 1);
    QCOMPARE(repeats.last().time().second(), 40);
    QVERIFY(!rig.ringing());
    QVERIFY(rig.controls.cmdAlarmStop->isHidden());
    QCOMPARE(rig.scheduler->state().intAlarmCount, std::int16_t(0));
}

void TestSchedule::alarmWithoutRestartSpeaks21Times()
{
    ScheduleRig rig(on(kDay, QTime(7, 59)));
    rig.openAlarmFrame();
    // With the frame open no scheduler tick runs, so the minute goes by without a start. O.K. at
    // 19.5 seconds leaves the tick of second 20 as the single start.
    rig.runUntil(QTime(8, 0, 19, 500));
    rig.pressOK();
    rig.runUntil(QTime(8, 3));

    QCOMPARE(rig.announcementsBy(Source::Repeat), 21);
    QCOMPARE(rig.repeatTicks.size(), 21);
    // The first twenty repeats count up from 1 to 20 and keep ringing; the last one stops the
    // alarm and resets the count to 0.
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(rig.repeatTicks[i].countAfter, i + 1);
        QVERIFY(rig.repeatTicks[i].ringingAfter);
    }
    QCOMPARE(rig.repeatTicks.last().countAfter, 0);
    QVERIFY(!rig.repeatTicks.last().ringingAfter);
    QVERIFY(rig.controls.cmdAlarmStop->isHidden());
    // Each repeat spoke the time of its moment.
    QCOMPARE(rig.announcements.first().at.time().minute(), 0);
    // The start in second 20 puts the first repeat in second 21, and twenty more seconds bring the
    // last to second 41.
    QCOMPARE(rig.announcements.last().at.time().second(), 41);
}

void TestSchedule::stopDuringTheAlarmMinute_data()
{
    QTest::addColumn<QTime>("stopAt");
    // The half seconds place Stop between two ticks. In the first two rows the following ticks
    // still lie in the seconds that start the alarm and must hold back; in the last two no start
    // is left.
    QTest::addRow("Stop at 08:00:00 holds for the rest of the minute") << QTime(8, 0, 0, 500);
    QTest::addRow("Stop at 08:00:10 holds for the rest of the minute") << QTime(8, 0, 10, 500);
    QTest::addRow("Stop just after the tick of second 20 is final") << QTime(8, 0, 20, 500);
    QTest::addRow("Stop at 08:00:30 is final") << QTime(8, 0, 30, 500);
}

void TestSchedule::stopDuringTheAlarmMinute()
{
    QFETCH(QTime, stopAt);
    ScheduleRig rig(on(kDay, QTime(7, 59, 58)));
    rig.runUntil(stopAt);
    QVERIFY(rig.ringing());

    rig.pressStop();
    QVERIFY(!rig.ringing());
    QVERIFY(rig.controls.cmdAlarmStop->isHidden());
    QCOMPARE(rig.scheduler->state().intAlarmCount, std::int16_t(0));
    const int repeatsAtStop = rig.announcementsBy(Source::Repeat);

    // 600 ms carry the clock from the half second past the next tick, the first that could bring
    // the alarm back.
    rig.runUntil(stopAt.addMSecs(600));
    QVERIFY(!rig.ringing());
    QVERIFY(rig.controls.cmdAlarmStop->isHidden());

    rig.runUntil(QTime(8, 5));
    QVERIFY(!rig.ringing());
    QCOMPARE(rig.announcementsBy(Source::Repeat), repeatsAtStop);

    // The next day's alarm minute rings as any other.
    rig.runUntil(on(kDay.addDays(1), QTime(8, 0, 1)));
    QVERIFY(rig.ringing());
    rig.runUntil(on(kDay.addDays(1), QTime(8, 0, 10, 500)));
    rig.pressStop();
    rig.runUntil(on(kDay.addDays(1), QTime(8, 1)));
    QVERIFY(!rig.ringing());
}

void TestSchedule::okDuringTheAlarmMinute_data()
{
    QTest::addColumn<QTime>("okAt");
    QTest::addColumn<bool>("ringsToday");
    // O.K. at second 15 is followed by the tick of second 16, which may still start the alarm.
    // After second 25 the first tick comes past second 20 and leaves it for the next day.
    QTest::addRow("O.K. at 08:00:15 rings in that minute") << QTime(8, 0, 15) << true;
    QTest::addRow("O.K. at 08:00:25 rings only the next day") << QTime(8, 0, 25) << false;
}

void TestSchedule::okDuringTheAlarmMinute()
{
    QFETCH(QTime, okAt);
    QFETCH(bool, ringsToday);
    ScheduleRig rig(on(kDay, QTime(7, 58)));
    rig.openAlarmFrame();
    rig.runUntil(okAt);
    QVERIFY(!rig.ringing());

    rig.pressOK();
    rig.runUntil(okAt.addSecs(2));
    QCOMPARE(rig.ringing(), ringsToday);

    rig.runUntil(on(kDay.addDays(1), QTime(7, 59, 59)));
    QVERIFY(!rig.ringing());
    // Looks at the whole day up to just before the next alarm, so a start that came later than
    // expected would show as well.
    QCOMPARE(rig.announcementsBy(Source::Repeat) > 0, ringsToday);
    rig.runUntil(on(kDay.addDays(1), QTime(8, 0, 1)));
    QVERIFY(rig.ringing());
}

void TestSchedule::noAlarmWhileTheFrameIsOpen()
{
    ScheduleRig rig(on(kDay, QTime(7, 59, 30)), 1100);
    rig.selectInterval(QStringLiteral("1min"));
    rig.window.setWindowTitle(QStringLiteral("yesterday"));
    rig.openAlarmFrame();
    QVERIFY(!rig.controls.Timer2->isActive());
    // Opening the frame a second time must keep it open and the scheduler stopped, not switch
    // either back.
    rig.openAlarmFrame();
    QVERIFY(!rig.controls.Timer2->isActive());
    QVERIFY(!rig.controls.fraAlarmSet->isHidden());

    // The announcements of 08:00 and 08:01 and the alarm minute pass in this span, and none of
    // them may leave a trace.
    rig.runUntil(QTime(8, 1, 30));

    QVERIFY(rig.schedulerTicks.isEmpty());
    QVERIFY(rig.announcements.isEmpty());
    QVERIFY(!rig.ringing());

    rig.pressOK();
    rig.runUntil(QTime(8, 2, 30));
    QVERIFY(!rig.ringing());
    // The first announcement after O.K. is the next regular one at 08:02; the two passed over are
    // not made up.
    QCOMPARE(rig.announcementTimesBy(Source::Scheduler), QVector<QDateTime>{on(kDay, QTime(8, 2, 0, kTick))});
}

// The start and the length of the gap decide the outcome. From 07:59:50, 31 seconds lead to
// 08:00:21, too late to ring, while 25 seconds lead to 08:00:15, where the alarm still starts and
// so was not missed. Thirty hours from 20:00 end at 02:00 with one alarm minute in between.
void TestSchedule::missedAlarmIsToldOnce_data()
{
    QTest::addColumn<QTime>("stoppedAt");
    QTest::addColumn<int>("stoppedForSeconds");
    QTest::addColumn<bool>("frameOpen"); // the frame, not a sleep, held the scheduler
    QTest::addColumn<bool>("rings");     // after going on
    QTest::addColumn<bool>("told");

    QTest::addRow("asleep across the alarm minute") << QTime(7, 59, 50) << 300 << false << false << true;
    QTest::addRow("asleep until just past second 20") << QTime(7, 59, 50) << 31 << false << false << true;
    QTest::addRow("asleep until second 15: it rings late") << QTime(7, 59, 50) << 25 << false << true << false;
    QTest::addRow("asleep for more than a day") << QTime(20, 0) << 30 * 3600 << false << false << true;
    QTest::addRow("asleep before the alarm minute") << QTime(7, 0) << 3000 << false << false << false;
    // The alarm had started before the gap, so it counts as rung and nothing is told.
    QTest::addRow("asleep from inside the alarm minute: it rang") << QTime(8, 0, 5) << 600 << false << false << false;
    // The user held the scheduler by opening the frame, so the passed alarm is no news.
    QTest::addRow("the frame open across the alarm minute") << QTime(7, 59, 50) << 300 << true << false << false;
}

// Nothing catches up: the alarm minute that passed while no tick ran is
// told once, and nothing rings for it.
void TestSchedule::missedAlarmIsToldOnce()
{
    QFETCH(QTime, stoppedAt);
    QFETCH(int, stoppedForSeconds);
    QFETCH(bool, frameOpen);
    QFETCH(bool, rings);
    QFETCH(bool, told);
    ScheduleRig rig(on(kDay, stoppedAt.addSecs(-3)));
    QStringList tellings;
    QObject::connect(rig.scheduler.get(), &Scheduler::alarmMissed, [&](const QString& text) { tellings << text; });
    rig.runUntil(stoppedAt);
    // A sleep does not stop the repeat timer, so an alarm that was ringing is still ringing right
    // after the gap.
    const bool rangBefore = rig.ringing();
    if (frameOpen)
        rig.openAlarmFrame();

    const QDateTime goesOn = on(kDay, stoppedAt).addSecs(stoppedForSeconds);
    if (told)
        QTest::ignoreMessage(QtWarningMsg, "The alarm at 08:00 was missed while the computer was asleep.");
    rig.clock.set(goesOn);
    // An open frame goes on through O.K.; after a sleep the next tick arrives by itself.
    if (frameOpen)
        rig.pressOK();
    else
        rig.tick();

    QCOMPARE(tellings, told ? QStringList{QStringLiteral("The alarm at 08:00 was missed while the computer was asleep.")} : QStringList{});
    QCOMPARE(rig.ringing(), rings || rangBefore);
    // Ninety seconds of further ticks must neither tell the same alarm again nor start a late
    // ring.
    rig.runUntil(goesOn.addSecs(90));
    QCOMPARE(tellings.size(), told ? 1 : 0);
    if (!rings && !rangBefore)
        QCOMPARE(rig.announcementsBy(Source::Repeat), 0);
}

void TestSchedule::openingTheFrameLetsARingingAlarmGoOn()
{
    ScheduleRig rig(on(kDay, QTime(7, 59, 58)));
    rig.runUntil(QTime(8, 0, 5, 500));
    QVERIFY(rig.ringing());
    const int countAtOpening = rig.scheduler->state().intAlarmCount;
    const qsizetype repeatsAtOpening = rig.repeatTicks.size();

    rig.openAlarmFrame();
    // With the scheduler stopped nothing resets the count, so the repeats left are 21 less those
    // counted already: one counted at opening leaves 20.
    rig.runUntil(QTime(8, 2));

    QCOMPARE(rig.repeatTicks.size() - repeatsAtOpening, 21 - countAtOpening);
    QVERIFY(!rig.ringing());
    QVERIFY(!rig.controls.Timer2->isActive());
}

// At 08:00 both the 1hour interval and the default alarm are due in one tick. The announcement
// must come first, with the alarm still silent, and the alarm starts when the 600 ms clip is over.
void TestSchedule::announcedAlarmMinuteSpeaksFirst()
{
    ScheduleRig rig(on(kDay, QTime(8, 0, 0, 5)), 600);
    rig.selectInterval(QStringLiteral("1hour"));
    QList<bool> ringingWhileSpeaking;
    rig.onAnnouncement = [&] { ringingWhileSpeaking << rig.ringing(); };

    rig.tick();

    QCOMPARE(ringingWhileSpeaking, QList<bool>{false});
    QCOMPARE(rig.announcementsBy(Source::Scheduler), 1);
    QVERIFY(rig.clock.now().time() > QTime(8, 0, 0, 5));
    QVERIFY(rig.ringing());
}

// --- real timers --------------------------------------------------------------

void TestSchedule::blockedThreadGetsOneLateTickFromEachTimer()
{
    // Starts 990 ms short of 08:15, so the announcement that blocks the thread comes about a
    // second into the run. The rig's own start time only sets its fake clock, which the scheduler
    // does not read here.
    const OffsetClock clock(on(kDay, QTime(8, 14, 59, 10)));
    ScheduleRig rig(on(kDay, QTime(8, 14, 59)), 0, &clock);
    rig.setAlarmTime(QStringLiteral("3:33"));
    rig.selectInterval(QStringLiteral("15min"));

    QElapsedTimer elapsed;
    elapsed.start();
    QList<qint64> schedulerTicks;
    QList<qint64> repeatTicks;
    std::optional<qint64> blockEnded;
    QObject::connect(rig.controls.Timer2, &QTimer::timeout, [&] {
        schedulerTicks << elapsed.elapsed();
        rig.scheduler->Timer2_Tick();
    });
    QObject::connect(rig.controls.tmrAlarmInt, &QTimer::timeout, [&] {
        repeatTicks << elapsed.elapsed();
        rig.scheduler->tmrAlarmInt_Tick();
    });
    rig.onAnnouncement = [&] {
        // Only the first announcement holds the thread; later ones must not disturb the ticks
        // being counted.
        if (blockEnded)
            return;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        blockEnded = elapsed.elapsed();
    };

    // The alarm's phase is kept away from the scheduler's: Qt hands a timer
    // that fell due in the same pass as the blocking handler the time of
    // that pass, so it fires for its own due tick and once more for the
    // periods it missed.
    rig.controls.Timer2->start(500);
    QTimer::singleShot(300, [&] { rig.scheduler->cmdAlarmTest_Click(); });
    QTest::qWait(6500);
    rig.controls.Timer2->stop();
    rig.pressStop();

    QVERIFY(blockEnded.has_value());
    // The lower bound counts and the upper one does not, so neighbouring spans share no tick. 400
    // ms are wide enough for a late tick and too short for a whole period after it.
    const auto ticksIn = [](const QList<qint64>& ticks, qint64 from, qint64 to) {
        return std::count_if(ticks.cbegin(), ticks.cend(), [&](qint64 t) { return t >= from && t < to; });
    };
    QCOMPARE(ticksIn(schedulerTicks, *blockEnded, *blockEnded + 400), 1);
    QCOMPARE(ticksIn(repeatTicks, *blockEnded, *blockEnded + 400), 1);
    // Both go on at their period afterwards.
    QVERIFY(ticksIn(schedulerTicks, *blockEnded + 400, *blockEnded + 1900) >= 1);
    QVERIFY(ticksIn(repeatTicks, *blockEnded + 400, *blockEnded + 1900) >= 1);
}

void TestSchedule::repeatDueInTheBlockingPassTicksOnceLate()
{
    // The thread is held until both timers are overdue, so the next pass
    // handles both: the scheduler's tick first, which announces and holds the
    // thread again, then the repeat, late. The repeat must not fire a second
    // time straight after for the period it missed meanwhile.
    const OffsetClock clock(on(kDay, QTime(8, 14, 56, 500)));
    ScheduleRig rig(on(kDay, QTime(8, 14, 56)), 0, &clock);
    rig.setAlarmTime(QStringLiteral("3:33"));
    rig.selectInterval(QStringLiteral("15min"));

    QElapsedTimer elapsed;
    elapsed.start();
    QList<qint64> repeatTicks;
    std::optional<qint64> blockEnded;
    bool inSchedulerTick = false;
    bool blockedByScheduler = false;
    QObject::connect(rig.controls.Timer2, &QTimer::timeout, [&] {
        inSchedulerTick = true;
        rig.scheduler->Timer2_Tick();
        inSchedulerTick = false;
    });
    QObject::connect(rig.controls.tmrAlarmInt, &QTimer::timeout, [&] {
        repeatTicks << elapsed.elapsed();
        rig.scheduler->tmrAlarmInt_Tick();
    });
    rig.onAnnouncement = [&] {
        // Repeats speak too, so the block is limited to the first announcement in a second 0, the
        // one expected from the scheduler.
        if (blockEnded || clock.now().time().second() != 0)
            return;
        blockedByScheduler = inSchedulerTick;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        blockEnded = elapsed.elapsed();
    };

    // Due 100 ms before the first repeat, so that the scheduler comes first when both are overdue.
    rig.controls.Timer2->start(900);
    rig.scheduler->cmdAlarmTest_Click();
    QTimer::singleShot(500, [] { std::this_thread::sleep_for(std::chrono::milliseconds(3200)); });
    QTest::qWait(6500);
    rig.controls.Timer2->stop();
    rig.pressStop();

    QVERIFY(blockEnded.has_value());
    // Makes sure the situation really arose: had a repeat announced first, the count below would
    // prove nothing.
    QVERIFY2(blockedByScheduler, "the scheduler's tick came first in the pass and announced");
    const auto lateTicks = std::count_if(repeatTicks.cbegin(), repeatTicks.cend(),
                                         [&](qint64 t) { return t >= *blockEnded && t < *blockEnded + 400; });
    QCOMPARE(lateTicks, 1);
}

// --- soak ---------------------------------------------------------------------

void TestSchedule::sevenDaysOfAnnouncementsAndAlarms()
{
    // Two or three English files of 1.1 s: one announcement a minute.
    ScheduleRig rig(on(kDay.addDays(-1), QTime(23, 59, 58)), 1100);
    rig.voice.order = ReadingOrder::English;
    rig.voice.folder = QStringLiteral("English");
    rig.selectInterval(QStringLiteral("1min"));
    rig.runUntil(on(kDay, QTime(0, 0)));

    qint64 residentAfterDay2 = 0;
    for (int day = 0; day < 7; ++day) {
        const QDate date = kDay.addDays(day);
        // Logs are cleared day by day, so they neither mix two days nor grow into the memory
        // measured below.
        rig.forgetHistory();
        rig.runUntil(on(date.addDays(1), QTime(0, 0)));

        QHash<int, int> perMinute;
        for (const QDateTime& at : rig.announcementTimesBy(Source::Scheduler)) {
            QCOMPARE(at.date(), date);
            ++perMinute[at.time().hour() * 60 + at.time().minute()];
        }
        const int alarmMinute = 8 * 60;
        for (int minute = 0; minute < 24 * 60; ++minute) {
            // Repeats of more than two seconds carry the alarm into 08:01 and 08:02, where they
            // may keep the scheduler past its announcing seconds. These two minutes may be spoken
            // once or not at all; the others must be spoken exactly once.
            const int expected = minute > alarmMinute && minute < alarmMinute + 3 ? perMinute.value(minute) : 1;
            QVERIFY2(perMinute.value(minute) == expected && expected <= 1,
                qPrintable(QStringLiteral("day %1 minute %2: %3").arg(day).arg(minute).arg(perMinute.value(minute))));
        }

        qsizetype lastStart = -1;
        for (const auto& tick : rig.schedulerTicks)
            if (tick.at.time() >= QTime(8, 0) && tick.at.time() < QTime(8, 0, 21)) {
                // Covers seconds 0 to 20 of the alarm minute. The speech makes some ticks late or
                // drops them, so their number is not checked, but each one delivered must leave
                // the alarm ringing.
                QVERIFY(tick.ringingAfter);
                lastStart = tick.announcementsAfter;
            }
        QVERIFY(lastStart >= 0);
        const int repeatsAfterLastStart = int(std::count_if(rig.announcements.cbegin() + lastStart,
            rig.announcements.cend(), [](const auto& a) { return a.source == Source::Repeat; }));
        QCOMPARE(repeatsAfterLastStart, 21);
        QVERIFY(!rig.ringing());
        QVERIFY(rig.controls.Timer2->isActive());
        QCOMPARE(rig.window.windowTitle(), dateCaption(date, QLocale::system()));

        // The first two days let one-time allocations settle before the level to compare with is
        // taken.
        if (day == 1)
            residentAfterDay2 = residentBytes();
    }
    const qint64 residentAfterDay7 = residentBytes();
    // A failed reading gives -1 and would otherwise make the comparison meaningless.
    QVERIFY(residentAfterDay2 > 0);
    qInfo("resident memory after day 2: %lld KiB, after day 7: %lld KiB", residentAfterDay2 / 1024, residentAfterDay7 / 1024);
    QVERIFY2(residentAfterDay7 - residentAfterDay2 < 8 * 1024 * 1024,
        qPrintable(QStringLiteral("%1 -> %2").arg(residentAfterDay2).arg(residentAfterDay7)));
}

// Needs only the class declaration above, so the tests defined after this point are run too.
QTEST_MAIN(TestSchedule)
#include "test_schedule.moc"

// --- quiet hours --------------------------------------------------------------

void TestSchedule::quietHoursRule_data()
{
    QTest::addColumn<QString>("quietHours");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("alarmText");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<bool>("announces");
    QTest::addColumn<bool>("rings");
    for (const QuietHoursCase& row : quietHoursCases())
        QTest::addRow("%s", row.name.c_str()) << QString::fromLatin1(row.quietHours) << QString::fromLatin1(row.interval)
                                             << row.alarm() << row.moment() << row.announces << row.rings;
}

// The rows of the core's rule through one real tick, on a clock that keeps
// the row's time zone as the system clock does.
void TestSchedule::quietHoursRule()
{
    QFETCH(QString, quietHours);
    QFETCH(QString, interval);
    QFETCH(QString, alarmText);
    QFETCH(QDateTime, moment);
    QFETCH(bool, announces);
    QFETCH(bool, rings);
    // The row's moment is kept whole instead of being rebuilt from a date and a time, which could
    // not tell apart the two passes of an hour that the clocks repeat.
    ScheduleRig rig(moment);
    rig.setAlarmTime(alarmText);
    rig.selectInterval(interval);
    rig.scheduler->setQuietHours(QuietHours::parse(quietHours.toStdString()));

    rig.tick();

    QCOMPARE(rig.announcementsBy(Source::Scheduler), announces ? 1 : 0);
    QCOMPARE(rig.ringing(), rings);
}

// Quiet hours 22:00 to 07:00 with an announcement every minute, across
// both ends of the night: the alarm set for 23:00 rings all its repeats and
// the Time button speaks at 22:30; only the interval announcements keep
// quiet, and the mornings's come back at 07:00.
void TestSchedule::quietNightWithAnAlarmAndTheTimeButton()
{
    // Starts two and a half minutes before the quiet hours, so that a few announcements show the
    // interval is really working.
    ScheduleRig rig(on(kDay, QTime(21, 57, 30)), 1100);
    rig.selectInterval(QStringLiteral("1min"));
    rig.setAlarmTime(QStringLiteral("23:00"));
    rig.scheduler->setQuietHours(QuietHours::parse(kNightQuietHours));

    rig.runUntil(QTime(22, 30));
    // Pressed well inside the quiet hours, where an announcement by the interval would be held
    // back.
    rig.pressTime();
    rig.runUntil(on(kDay.addDays(1), QTime(7, 2, 30)));

    const auto minutes = [](const QVector<QDateTime>& times) {
        QStringList texts;
        for (const QDateTime& at : times)
            texts << at.toString(QStringLiteral("hh:mm"));
        return texts;
    };
    // 22:00 is missing and 07:00 is there: the quiet hours include their start and leave out their
    // end.
    QCOMPARE(minutes(rig.announcementTimesBy(Source::Scheduler)),
        QStringList({"21:58", "21:59", "07:00", "07:01", "07:02"}));
    QCOMPARE(minutes(rig.announcementTimesBy(Source::Button)), QStringList{"22:30"});
    // Started again by every tick up to second 20, then 21 repeats more.
    const QVector<QDateTime> repeats = rig.announcementTimesBy(Source::Repeat);
    QVERIFY(repeats.size() > 21);
    QCOMPARE(repeats.first().toString(QStringLiteral("hh:mm:ss")), QStringLiteral("23:00:01"));
    QVERIFY(repeats.last() < on(kDay, QTime(23, 3)));
    QCOMPARE(rig.repeatTicks.last().countAfter, 0);
    // Starts within the alarm minute keep resetting the count, so it reaches 20 once, in the run
    // after the last start.
    QCOMPARE(std::count_if(rig.repeatTicks.cbegin(), rig.repeatTicks.cend(),
                 [](const ScheduleRig::RepeatTick& t) { return t.countAfter == 20; }), 1);
    QVERIFY(!rig.ringing());
}

// The menu shows the state the scheduler owns, whoever changed it.
void TestSchedule::quietHoursAndChimeItems()
{
    ScheduleRig rig(on(kDay, QTime(12, 0)));
    QSignalSpy changes(rig.scheduler.get(), &Scheduler::stateChanged);
    rig.selectInterval(QStringLiteral("15min"));
    const QString interval = rig.controls.lblTimeInterval->text();
    // Drops the signal of the interval choice, so that the counts below belong to the quiet hours
    // and the chime.
    changes.clear();

    rig.scheduler->setQuietHours(QuietHours::parse("22:00-07:00"));
    QCOMPARE(rig.controls.quietHoursItem->text(), QStringLiteral("Quiet Hours 22:00\u201307:00"));
    QCOMPARE(changes.size(), 1);
    // The same hours again are no change and send no signal.
    rig.scheduler->setQuietHours(QuietHours::parse("22:00-07:00"));
    QCOMPARE(changes.size(), 1);
    rig.scheduler->setQuietHours(std::nullopt);
    QCOMPARE(rig.controls.quietHoursItem->text(), QStringLiteral("Quiet Hours\u2026"));
    QCOMPARE(changes.size(), 2);

    rig.scheduler->chimeItem_Click();
    QVERIFY(rig.controls.chimeItem->isChecked());
    QVERIFY(rig.scheduler->state().chimeOn);
    rig.scheduler->chimeItem_Click();
    QVERIFY(!rig.controls.chimeItem->isChecked());
    QVERIFY(!rig.scheduler->state().chimeOn);
    // Two changes of the quiet hours and two of the chime.
    QCOMPARE(changes.size(), 4);

    QCOMPARE(rig.controls.lblTimeInterval->text(), interval);
}

void TestSchedule::quietHoursDialogFromTheMenu_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("after");
    QTest::addRow("O.K. takes the dialog's hours") << "oFF" << true << "22:00-07:00";
    QTest::addRow("Cancel leaves the hours in effect") << "13:00-14:00" << false << "13:00-14:00";
}

// In the accepting row the box is ticked over the hours offered while off, 22:00 to 07:00. In the
// other row it is cleared before Cancel, so the old hours can only survive if the dialog's
// contents are ignored.
void TestSchedule::quietHoursDialogFromTheMenu()
{
    QFETCH(QString, before);
    QFETCH(bool, accept);
    QFETCH(QString, after);
    ScheduleRig rig(on(kDay, QTime(12, 0)));
    rig.window.show();
    rig.scheduler->setQuietHours(QuietHours::parse(before.toStdString()));

    rig.scheduler->quietHoursItem_Click();
    // The dialog is deleted after it closes, and a QPointer then turns null by itself where a
    // plain pointer would dangle.
    QPointer<QuietHoursDialog> dialog = rig.scheduler->quietHoursDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->quietHours().has_value(), before != QLatin1String("oFF"));
    // The scheduler keeps ticking behind the open dialog.
    QVERIFY(rig.controls.Timer2->isActive());
    if (accept) {
        dialog->quietHoursBox->setChecked(true);
        dialog->okButton->click();
    } else {
        dialog->quietHoursBox->setChecked(false);
        dialog->cancelButton->click();
    }
    // Waits with the event loop running, since the deletion does not have to happen within the
    // click.
    QTRY_VERIFY(!dialog);
    const std::optional<QuietHours>& now = rig.scheduler->state().quietHours;
    QCOMPARE(now ? QString::fromStdString(now->text()) : QStringLiteral("oFF"), after);
}

// --- the chime ------------------------------------------------------------------

void TestSchedule::chimeBeforeIntervalAnnouncementsOnly_data()
{
    QTest::addColumn<bool>("chimeOn");
    QTest::addColumn<QString>("folderChime"); // "": none; "tone" or "broken"
    QTest::addColumn<QString>("speaker");     // "interval", "Time" or "alarm"
    QTest::addColumn<QString>("first");       // "clock's chime", "folder's chime" or "hour"

    QTest::addRow("an interval announcement starts with the clock's chime") << true << "" << "interval" << "clock's chime";
    QTest::addRow("the folder's own chime is played in its place") << true << "tone" << "interval" << "folder's chime";
    // The file exists but holds no sound, so its mere presence must not be enough to choose it.
    QTest::addRow("a folder chime that cannot be played gives way to the clock's")
        << true << "broken" << "interval" << "clock's chime";
    QTest::addRow("no chime while it is off") << false << "tone" << "interval" << "hour";
    QTest::addRow("the Time button plays no chime") << true << "tone" << "Time" << "hour";
    QTest::addRow("the alarm plays no chime") << true << "" << "alarm" << "hour";
}

void TestSchedule::chimeBeforeIntervalAnnouncementsOnly()
{
    QFETCH(bool, chimeOn);
    QFETCH(QString, folderChime);
    QFETCH(QString, speaker);
    QFETCH(QString, first);
    WorkDir work;
    if (folderChime == QLatin1String("tone"))
        work.writeFile(QStringLiteral("Voice/chime.wav"), toneWav(1500, 300));
    else if (folderChime == QLatin1String("broken"))
        work.writeFile(QStringLiteral("Voice/chime.wav"), QByteArray("RIFF and nothing more"));

    // The first tick comes in second 58, which is the one that prepares the clips for 08:15.
    ScheduleRig rig(on(kDay, QTime(8, 14, 57)));
    // For the other two speakers the interval is off, so no interval announcement can bring a
    // chime into their log.
    rig.selectInterval(speaker == QLatin1String("interval") ? QStringLiteral("15min") : QStringLiteral("Nothing"));
    rig.setAlarmTime(speaker == QLatin1String("alarm") ? QStringLiteral("8:15") : QStringLiteral("3:33"));
    if (chimeOn)
        rig.scheduler->chimeItem_Click();
    if (speaker == QLatin1String("Time")) {
        rig.pressTime();
    } else {
        rig.runUntil(QTime(8, 15, 0, 500));
        // The alarm has started by now. What was played so far is dropped and one repeat is
        // delivered by hand, so the log holds the alarm's words alone.
        if (speaker == QLatin1String("alarm")) {
            rig.forgetHistory();
            rig.repeatTick();
        }
    }

    const QString folderChimePath = voicePath(QStringLiteral("Voice"), QStringLiteral("chime.wav"));
    const QString hour = voicePath(QStringLiteral("Voice"), QStringLiteral("08h.wav"));
    const QStringList played = rig.device.played;
    // Checked before first() is used below, which needs a list that is not empty.
    QVERIFY(played.size() >= 2);
    if (first == QLatin1String("hour")) {
        QCOMPARE(played.first(), hour);
        for (const QString& path : played)
            QVERIFY2(!path.endsWith(QLatin1String("chime.wav")), qPrintable(path));
        return;
    }
    // The chime, then the time it came before, in one announcement.
    QCOMPARE(played.size(), 4);
    QCOMPARE(played[1], hour);
    if (first == QLatin1String("folder's chime")) {
        QCOMPARE(played.first(), folderChimePath);
    } else {
        // The clock's own chime has the same file name, so it is told from the folder's by its
        // path, and it must exist as a real file.
        QVERIFY(played.first() != folderChimePath);
        QVERIFY(played.first().endsWith(QLatin1String("/chime.wav")));
        QVERIFY(QFileInfo(played.first()).isFile());
    }
    // The chime was made ready with the minute's clips.
    QVERIFY(!rig.device.warmedUp.isEmpty());
    QCOMPARE(rig.device.warmedUp.last().first(), played.first());
}
