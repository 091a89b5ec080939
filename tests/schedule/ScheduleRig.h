#pragma once

#include "clock/ClockFace.h"
#include "schedule/Scheduler.h"
#include "speech/Announcer.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeVoice.h"
#include "tests/support/RecordingDevice.h"

#include <QDateTime>
#include <QMainWindow>
#include <QVector>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

// The controls of the main window that the scheduler works on, with a real
// announcer and clock face. By default they run on a fake clock that the
// recording device moves on by each clip's length, and the timers are never
// run by an event loop: runUntil() hands their ticks to the handlers as Qt's
// precise timers would, each at its due time, or once, late, when the
// thread was busy past it.
class ScheduleRig final {
public:
    enum class Source { None, Scheduler, Repeat, Button };

    struct Announcement {
        QDateTime at; // when its first file started
        Source source;
    };

    struct SchedulerTick {
        QDateTime at;
        int countBefore;
        int countAfter;
        bool ringingAfter;
        qsizetype announcementsAfter; // size of announcements after the tick
        bool startedRinging;          // the alarm rang after the tick and not before
    };

    struct RepeatTick {
        int countAfter;
        bool ringingAfter;
    };

    // realClock replaces the fake clock (the recording device then leaves
    // time alone); the timers are then the test's to run.
    explicit ScheduleRig(const QDateTime& start, qint64 clipMs = 300, const Clock* realClock = nullptr);
    ~ScheduleRig();

    ScheduleRig(const ScheduleRig&) = delete;
    ScheduleRig& operator=(const ScheduleRig&) = delete;

    // One handler call each, as its timer or control delivers it now.
    void tick();
    void repeatTick();
    void pressTime();
    void pressOK();
    void pressStop();
    void openAlarmFrame();
    // The user's way to an alarm time: the frame opened, the text typed, O.K.
    void setAlarmTime(const QString& typed);
    void selectInterval(const QString& caption);

    void runUntil(const QDateTime& end);
    void runUntil(const QTime& end) { runUntil(QDateTime(clock.now().date(), end)); }

    [[nodiscard]] int announcementsBy(Source source) const;
    [[nodiscard]] QVector<QDateTime> announcementTimesBy(Source source) const;
    [[nodiscard]] bool ringing() const;
    void forgetHistory();

    FakeClock clock;
    RecordingDevice device;
    FakeVoice voice;
    QMainWindow window;
    QLabel* lblAMPM;
    QLabel* lblTime;
    QPushButton* cmdNowTime;
    ScheduleControls controls;
    std::unique_ptr<ClockFace> face;
    std::unique_ptr<Announcer> announcer;
    std::unique_ptr<Scheduler> scheduler;

    QVector<Announcement> announcements;
    QVector<SchedulerTick> schedulerTicks;
    QVector<RepeatTick> repeatTicks;
    // Called as each announcement starts, after it is logged.
    std::function<void()> onAnnouncement;

private:
    QDateTime m_dueScheduler;
    QDateTime m_dueRepeat;
    Source m_source = Source::None;
};
