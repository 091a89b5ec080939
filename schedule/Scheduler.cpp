#include "schedule/Scheduler.h"

#include "clock/Clock.h"
#include "clock/ClockFace.h"
#include "core/TableText.h"
#include "core/AlarmTime.h"
#include "schedule/AlarmKeys.h"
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
    , m_alarmTextBeforeEdit(controls.txtAlarmTime->text())
{
}

Scheduler::~Scheduler() = default;

void Scheduler::selectInterval(std::size_t index)
{
    for (std::size_t i = 0; i < m_controls.intervalItems.size(); ++i)
        m_controls.intervalItems[i]->setChecked(i == index);
    intInterval = kIntervalItems[index].minutes;
    m_controls.lblTimeInterval->setText(QStringLiteral("Time Interval  ") + tableText(kIntervalItems[index].caption));
}

void Scheduler::startUp()
{
    intInterval = -1;
    intAlarmCount = 0;
}

bool Scheduler::isIntervalMarked(std::size_t index) const
{
    return m_controls.intervalItems[index]->isChecked();
}

bool Scheduler::isAlarmOn() const
{
    return m_controls.mnuAlarmOn->isChecked();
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
    if (IntervalRuleFires(intervalNow.time(), intInterval) && m_announcedMinute != minuteOf(intervalNow)) {
        m_announcedMinute = minuteOf(intervalNow);
        qCDebug(lcSchedule) << "interval rule: announcing" << intervalNow.time() << "every" << intInterval << "min";
        m_announcer.cmdNowTime_Click();
    }
    if (MidnightRuleFires(m_clock.now().time()))
        m_face.ShowDateCaption();
    const QDateTime alarmNow = m_clock.now();
    if (AlarmRuleFires(alarmNow.time(), m_controls.txtAlarmTime->text()) && m_stoppedMinute != minuteOf(alarmNow)) {
        qCDebug(lcSchedule) << "alarm rule: the alarm rings at" << m_controls.txtAlarmTime->text();
        cmdAlarmTest_Click();
    }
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
    if (IntervalRuleFires(next.time(), intInterval) || AlarmRuleFires(next.time(), m_controls.txtAlarmTime->text())) {
        m_warmedUpFor = next;
        m_announcer.warmUpFor(next);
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
    if (!alarmFrameOpen())
        m_alarmTextBeforeEdit = m_controls.txtAlarmTime->text();
    m_controls.fraAlarmSet->show();
}

// strAlarmTime and the label follow the time the alarm rule will read. A
// text that is no time of day does not take effect: while the frame is open
// the time in effect is the one it was opened with.
void Scheduler::takeAlarmTimeFromBox()
{
    std::optional<QTime> alarm = parseAlarmTime(m_controls.txtAlarmTime->text());
    if (!alarm && alarmFrameOpen())
        alarm = parseAlarmTime(m_alarmTextBeforeEdit);
    strAlarmTime = alarm ? formatAlarmTime(*alarm) : QString();
    m_controls.lblAlarmTime->setText(alarmLabelText(strAlarmTime));
}

void Scheduler::restoreAlarmTime(const QTime& time)
{
    strAlarmTime = formatAlarmTime(time);
    m_controls.lblAlarmTime->setText(alarmLabelText(strAlarmTime));
    m_controls.txtAlarmTime->setText(strAlarmTime);
}

void Scheduler::cmdAlrmOK_Click()
{
    if (!parseAlarmTime(m_controls.txtAlarmTime->text()) && alarmFrameOpen())
        m_controls.txtAlarmTime->setText(m_alarmTextBeforeEdit);
    takeAlarmTimeFromBox();
    m_controls.fraAlarmSet->hide();
    startTimer2AtNextSecond();
}

void Scheduler::mnuAlarmOn_Click()
{
    if (m_controls.mnuAlarmOn->isChecked()) {
        m_controls.mnuAlarmOn->setChecked(false);
        m_controls.lblAlarmTime->hide();
        return;
    }
    takeAlarmTimeFromBox();
    m_controls.mnuAlarmOn->setChecked(true);
    m_controls.lblAlarmTime->show();
}

void Scheduler::cmdAlarmTest_Click()
{
    intAlarmCount = 0;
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
    qCDebug(lcSchedule) << "alarm repeat" << intAlarmCount + 1;
    m_announcer.cmdNowTime_Click();
    ++intAlarmCount;
    if (intAlarmCount > 20)
        cmdAlarmStop_Click();
}

void Scheduler::cmdAlarmStop_Click()
{
    m_controls.tmrAlarmInt->stop();
    m_alarmKeys->alarmStopping();
    m_controls.cmdAlarmStop->hide();
    intAlarmCount = 0;
    m_stoppedMinute = minuteOf(m_clock.now());
}
