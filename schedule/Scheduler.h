#pragma once

#include "core/IntervalTable.h"
#include "core/ScheduleRules.h"
#include "core/ScheduleState.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class AlarmKeys;
class QuietHoursDialog;
class Announcer;
class Clock;
class ClockFace;
class QAction;
class QDateTime;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTime;
class QTimer;
class QWidget;

// The controls of the main window that the scheduler and the alarm work on.
struct ScheduleControls {
    QWidget* window = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* tmrAlarmInt = nullptr;
    QLabel* lblTimeInterval = nullptr;
    std::array<QAction*, kIntervalItems.size()> intervalItems{}; // in kIntervalItems order
    QAction* mnuAlarmOn = nullptr;
    QAction* mnuAlarmTime = nullptr;
    QGroupBox* fraAlarmSet = nullptr;
    QLineEdit* txtAlarmTime = nullptr;
    QLabel* lblAlarmTime = nullptr;
    QPushButton* cmdAlarmStop = nullptr;
    // Takes the focus back from Stop when the alarm ends.
    QPushButton* cmdNowTime = nullptr;
    // Setting > Quiet Hours…, captioned with the hours, and Setting > Chime.
    QAction* quietHoursItem = nullptr;
    QAction* chimeItem = nullptr;
};

// The announce interval, the scheduler tick and the daily alarm. It owns
// their state; the controls only show it, and take the user's choices in.
class Scheduler final : public QObject {
    Q_OBJECT

public:
    Scheduler(const Clock& clock, Announcer& announcer, ClockFace& face, const ScheduleControls& controls);
    ~Scheduler() override;

    // The handler of every interval item (mnuNothing_Click, mnu0Min_Click,
    // ... mnu30Min_Click): item index marks it alone and takes its interval.
    void selectInterval(std::size_t index);

    // The start-up step: no interval until the settings file names one,
    // no alarm repeat counted.
    void startUp();

    void Timer2_Tick();

    void mnuAlarmTime_Click();
    void cmdAlrmOK_Click();
    void mnuAlarmOn_Click();
    void cmdAlarmTest_Click();
    void tmrAlarmInt_Tick();
    void cmdAlarmStop_Click();

    // Setting > Quiet Hours…: opens the dialog on the hours in effect, which
    // take effect when it is accepted. It does not hold the thread: the
    // clock goes on ticking behind it.
    void quietHoursItem_Click();
    // Setting > Chime: switches the chime on or off.
    void chimeItem_Click();
    // A choice of quiet hours (none: off) and of the chime, as the dialog
    // and a saved setting make it.
    void setQuietHours(const std::optional<QuietHours>& quietHours);
    void setChimeOn(bool on);
    // The dialog while it is open; null otherwise.
    [[nodiscard]] QuietHoursDialog* quietHoursDialog() const { return m_quietHoursDialog; }

    [[nodiscard]] const ScheduleState& state() const { return m_state; }

    // Timer2 is restarted at every tick to fall due this long after the
    // next whole second of the clock, so an announced minute is spoken at
    // its start however late the previous tick was handled. The wait is
    // counted on the monotonic clock from the clock's time cut to whole ms,
    // so it never ends before the second; the one ms more covers a wall
    // clock that is being slewed. Each ms here is a ms of every announced
    // minute's delay.
    static constexpr int kTickAfterSecondMs = 1;
    // How many seconds before an announced minute the tick asks the media
    // device to get that minute's clips ready.
    static constexpr int kWarmUpLeadSeconds = 2;

    // A saved alarm time: it takes effect, in lblAlarmTime and txtAlarmTime.
    void restoreAlarmTime(const QTime& time);

    [[nodiscard]] bool isAlarmRinging() const;

signals:
    // After every change of state(), once the controls show it.
    void stateChanged(const ScheduleState& state);
    // An alarm minute passed while no tick ran (the computer asleep, the
    // clock stopped); text says so in the user's words.
    void alarmMissed(const QString& text);

private:
    void update(const ScheduleState& next);
    void showState();
    void startTimer2AtNextSecond();
    void warmUpAhead();
    void tellAlarmMissed();
    [[nodiscard]] bool alarmFrameOpen() const;

    const Clock& m_clock;
    Announcer& m_announcer;
    ClockFace& m_face;
    ScheduleControls m_controls;
    std::unique_ptr<AlarmKeys> m_alarmKeys;
    ScheduleState m_state;
    // Each announced minute is spoken once: a short announcement ends within
    // the minute's first two seconds, and the tick after it says nothing.
    std::optional<qint64> m_announcedMinute;
    // Stop holds for the rest of the minute it was pressed in; the alarm
    // rule starts the alarm again only in another minute.
    std::optional<qint64> m_stoppedMinute;
    // When the alarm rule last looked; none while the frame is open.
    QDateTime m_lastAlarmCheck;
    // The minute last warmed up for, so that each is prepared once.
    QDateTime m_warmedUpFor;
    QuietHoursDialog* m_quietHoursDialog = nullptr; // deletes itself on closing
};
