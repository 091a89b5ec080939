#include "schedule/Scheduler.h"

#include "clock/Clock.h"
#include "clock/ClockFace.h"
#include "core/TableText.h"
#include "core/AlarmTime.h"
#include "schedule/AlarmKeys.h"
#include "schedule/QuietHoursDialog.h"
#include "schedule/ScheduleLog.h"
#include "speech/Announcer.h"

#include <QAction>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>

Scheduler::Scheduler(const Clock& clock, Announcer& announcer, ClockFace& face, const ScheduleControls& controls)
    : m_clock(clock)
    , m_announcer(announcer)
    , m_face(face)
    , m_controls(controls)
    , m_alarmKeys(std::make_unique<AlarmKeys>(controls.cmdAlarmStop, controls.cmdNowTime))
{
    m_state.alarmText = controls.txtAlarmTime->text();
}

Scheduler::~Scheduler() = default;

void Scheduler::update(const ScheduleState& next)
{
    if (next == m_state)
        return;
    m_state = next;
    showState();
    emit stateChanged(m_state);
}

// Every control that shows a piece of the state is set from it; a control
// whose text or mark is already right is left alone by Qt. Until a choice
// is made the label keeps its first text and no item is marked.
void Scheduler::showState()
{
    if (m_state.intervalItem) {
        const std::size_t marked = *m_state.intervalItem;
        for (std::size_t i = 0; i < m_controls.intervalItems.size(); ++i)
            m_controls.intervalItems[i]->setChecked(i == marked);
        m_controls.lblTimeInterval->setText(QStringLiteral("Time Interval  ") + tableText(kIntervalItems[marked].caption));
    }
    if (!m_state.strAlarmTime.isEmpty())
        m_controls.lblAlarmTime->setText(alarmLabelText(m_state.strAlarmTime));
    m_controls.mnuAlarmOn->setChecked(m_state.alarmOn);
    m_controls.quietHoursItem->setText(quietHoursMenuCaption(m_state.quietHours));
    m_controls.chimeItem->setChecked(m_state.chimeOn);
    m_controls.lblAlarmTime->setVisible(m_state.alarmOn);
    // While the frame is open the box holds what is being typed.
    if (!alarmFrameOpen() && m_controls.txtAlarmTime->text() != m_state.alarmText)
        m_controls.txtAlarmTime->setText(m_state.alarmText);
}

void Scheduler::selectInterval(std::size_t index)
{
    update(withInterval(m_state, index));
}

void Scheduler::startUp()
{
    ScheduleState next = m_state;
    next.intInterval = -1;
    next.intAlarmCount = 0;
    update(next);
}

bool Scheduler::isAlarmRinging() const
{
    return m_controls.tmrAlarmInt->isActive();
}

void Scheduler::Timer2_Tick()
{
    // Re-aligned before the rules run: an announcement holds the thread for
    // seconds, and the tick that falls due meanwhile must still be aimed at
    // a whole second measured from this tick, not from the announcement's end.
    if (m_controls.Timer2->isActive())
        startTimer2AtNextSecond();

    const QDateTime intervalNow = m_clock.now();
    if (IntervalRuleFires(intervalNow.time(), m_state.intInterval)
        && !QuietHoursRuleHolds(intervalNow.time(), m_state.quietHours) && m_announcedMinute != minuteOf(intervalNow)) {
        m_announcedMinute = minuteOf(intervalNow);
        qCDebug(lcSchedule) << "interval rule: announcing" << intervalNow.time() << "every" << m_state.intInterval << "min";
        if (m_state.chimeOn)
            m_announcer.speakAfterChime();
        else
            m_announcer.cmdNowTime_Click();
    }
    // Besides the first minute of each day, any tick that finds the title a
    // day behind (after a sleep, or the clock set across midnight) puts it right.
    const QDateTime midnightNow = m_clock.now();
    if (MidnightRuleFires(midnightNow.time()) || m_face.showsAnotherDayThan(midnightNow.date()))
        m_face.ShowDateCaption();
    const QDateTime alarmNow = m_clock.now();
    if (AlarmRuleFires(alarmNow, m_state.alarmText) && m_stoppedMinute != minuteOf(alarmNow)) {
        qCDebug(lcSchedule) << "alarm rule: the alarm rings at" << m_state.alarmText;
        cmdAlarmTest_Click();
    } else if (alarmMinutePassedUnrung(m_lastAlarmCheck, alarmNow, m_state.alarmText)) {
        tellAlarmMissed();
    }
    m_lastAlarmCheck = alarmNow;
    warmUpAhead();
}

// Only the preparation moves ahead: the rules above still read the time at
// the tick and decide alone what is spoken.
void Scheduler::warmUpAhead()
{
    const QDateTime now = m_clock.now();
    const int second = now.time().second();
    if (second < 60 - kWarmUpLeadSeconds)
        return;
    const QDateTime next = now.addSecs(60 - second).addMSecs(-now.time().msec());
    if (next == m_warmedUpFor)
        return;
    const bool announced = IntervalRuleFires(next.time(), m_state.intInterval)
        && !QuietHoursRuleHolds(next.time(), m_state.quietHours);
    if (announced || AlarmRuleFires(next, m_state.alarmText)) {
        m_warmedUpFor = next;
        m_announcer.warmUpFor(next, announced && m_state.chimeOn);
    }
}

void Scheduler::startTimer2AtNextSecond()
{
    const int msIntoSecond = m_clock.now().time().msec();
    m_controls.Timer2->start(1000 - msIntoSecond + kTickAfterSecondMs);
}

bool Scheduler::alarmFrameOpen() const
{
    return !m_controls.fraAlarmSet->isHidden();
}

void Scheduler::mnuAlarmTime_Click()
{
    m_controls.Timer2->stop();
    // No alarm starts while the frame is open; an alarm minute it spans is
    // not one the computer slept through.
    m_lastAlarmCheck = QDateTime();
    m_controls.fraAlarmSet->show();
}

// Nothing rings late: the user is only told, once, in the diagnostics and
// on the desktop.
void Scheduler::tellAlarmMissed()
{
    const std::optional<QTime> alarm = parseAlarmTime(m_state.alarmText);
    const QString text = missedAlarmText(alarm ? formatAlarmTime(*alarm) : m_state.alarmText);
    qCWarning(lcSchedule).noquote() << text;
    emit alarmMissed(text);
}

void Scheduler::restoreAlarmTime(const QTime& time)
{
    update(withAlarmTimeRestored(m_state, time));
}

// The box's text takes effect only here, so while the frame is open the
// time in effect is the one it was opened with; a text that is no time of
// day is put back to it.
void Scheduler::cmdAlrmOK_Click()
{
    update(withAlarmTextConfirmed(m_state, m_controls.txtAlarmTime->text()));
    m_controls.fraAlarmSet->hide();
    showState();
    startTimer2AtNextSecond();
}

void Scheduler::mnuAlarmOn_Click()
{
    update(withAlarmOnToggled(m_state, m_controls.txtAlarmTime->text()));
}

void Scheduler::cmdAlarmTest_Click()
{
    ScheduleState next = m_state;
    next.intAlarmCount = 0;
    update(next);
    // QTimer::start on a running timer would restart its period.
    if (!m_controls.tmrAlarmInt->isActive())
        m_controls.tmrAlarmInt->start();
    QPushButton* stop = m_controls.cmdAlarmStop;
    stop->show();
    stop->raise();
    stop->move(0, 0);
    const QSize outer = m_controls.window->frameGeometry().size();
    stop->resize(outer.width(), outer.height());
    m_alarmKeys->alarmStarted();
}

void Scheduler::tmrAlarmInt_Tick()
{
    // Re-armed from this moment: a repeat handled late in the same pass as a
    // tick that held the thread would otherwise be handed that pass's stale
    // time and fire once more at once for the period it missed.
    if (m_controls.tmrAlarmInt->isActive())
        m_controls.tmrAlarmInt->start();
    qCDebug(lcSchedule) << "alarm repeat" << m_state.intAlarmCount + 1;
    m_announcer.cmdNowTime_Click();
    ScheduleState next = m_state;
    ++next.intAlarmCount;
    update(next);
    if (m_state.intAlarmCount > 20)
        cmdAlarmStop_Click();
}

void Scheduler::cmdAlarmStop_Click()
{
    m_controls.tmrAlarmInt->stop();
    m_alarmKeys->alarmStopping();
    m_controls.cmdAlarmStop->hide();
    ScheduleState next = m_state;
    next.intAlarmCount = 0;
    update(next);
    m_stoppedMinute = minuteOf(m_clock.now());
}

void Scheduler::quietHoursItem_Click()
{
    if (!m_quietHoursDialog) {
        m_quietHoursDialog = new QuietHoursDialog(m_controls.window);
        m_quietHoursDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_quietHoursDialog, &QDialog::accepted, this,
            [this] { setQuietHours(m_quietHoursDialog->quietHours()); });
        connect(m_quietHoursDialog, &QObject::destroyed, this, [this] { m_quietHoursDialog = nullptr; });
    }
    m_quietHoursDialog->showQuietHours(m_state.quietHours);
    m_quietHoursDialog->open();
}

void Scheduler::chimeItem_Click()
{
    setChimeOn(!m_state.chimeOn);
}

void Scheduler::setQuietHours(const std::optional<QuietHours>& quietHours)
{
    ScheduleState next = m_state;
    next.quietHours = quietHours;
    update(next);
}

void Scheduler::setChimeOn(bool on)
{
    ScheduleState next = m_state;
    next.chimeOn = on;
    update(next);
}
