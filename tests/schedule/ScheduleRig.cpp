/*
 * Builds a small main window around a real scheduler, announcer and clock face, and stands in for
 * Qt's event loop for their two timers. runUntil() picks the timer that is due first, moves the
 * fake clock there and calls tick() or repeatTick(), which log what the handler did and work out
 * the next due time. Announcements are logged from the playback callback, tagged with the source
 * that the calling method set beforehand. With a real clock the constructor starts no timer, and
 * the test drives them.
 */
#include "tests/schedule/ScheduleRig.h"

#include "core/IntervalTable.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

namespace {

QTimer* secondTimer(QObject* parent)
{
    auto* timer = new QTimer(parent);
    // Qt's default coarse timers may be off by 5 %, which is 50 ms on a second.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(1000);
    return timer;
}

} // namespace

ScheduleRig::ScheduleRig(const QDateTime& start, qint64 clipMs, const Clock* realClock)
    : clock(start)
    , device(realClock ? nullptr : &clock, clipMs)
{
    // Scheduler, announcer and face share one clock, so they agree on the time; the fake one moves
    // on while clips play.
    const Clock& now = realClock ? *realClock : static_cast<const Clock&>(clock);

    window.resize(220, 150);
    QMenu* mnuSetting = window.menuBar()->addMenu(QStringLiteral("Setting"));
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);

    // Created first, so only raising it puts it over the others.
    controls.cmdAlarmStop = new QPushButton(QStringLiteral("Stop"), central);
    controls.cmdAlarmStop->setGeometry(150, 96, 41, 27);
    controls.cmdAlarmStop->hide();
    lblAMPM = new QLabel(central);
    lblTime = new QLabel(central);
    cmdNowTime = new QPushButton(QStringLiteral("Time"), central);

    controls.window = &window;
    controls.cmdNowTime = cmdNowTime;
    controls.Timer2 = secondTimer(&window);
    controls.tmrAlarmInt = secondTimer(&window);
    controls.lblTimeInterval = new QLabel(QStringLiteral("Time Interval  1min"), central);
    // An action's place in intervalItems has to equal its place in kIntervalItems, since
    // selectInterval() hands the scheduler nothing but the index.
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i) {
        const IntervalItem& item = kIntervalItems[i];
        auto* action = mnuSetting->addAction(QString::fromLatin1(item.caption.data(), qsizetype(item.caption.size())));
        action->setObjectName(QString::fromLatin1(item.menuItem.data(), qsizetype(item.menuItem.size())));
        action->setCheckable(true);
        controls.intervalItems[i] = action;
    }
    controls.mnuAlarmOn = mnuSetting->addAction(QStringLiteral("AlarmON"));
    controls.mnuAlarmOn->setCheckable(true);
    controls.mnuAlarmTime = mnuSetting->addAction(QStringLiteral("Time"));
    controls.quietHoursItem = mnuSetting->addAction(QStringLiteral("Quiet Hours"));
    controls.chimeItem = mnuSetting->addAction(QStringLiteral("Chime"));
    controls.chimeItem->setCheckable(true);
    controls.fraAlarmSet = new QGroupBox(QStringLiteral("24hors Style"), central);
    controls.fraAlarmSet->hide();
    controls.txtAlarmTime = new QLineEdit(QStringLiteral("8:00"), controls.fraAlarmSet);
    controls.lblAlarmTime = new QLabel(QStringLiteral("alarm"), central);
    controls.lblAlarmTime->hide();

    face = std::make_unique<ClockFace>(now, lblAMPM, lblTime, &window);
    announcer = std::make_unique<Announcer>(now, device, voice);
    // As the window does: the Time button is hidden while the clock speaks.
    QObject::connect(announcer.get(), &Announcer::speakingStarted, cmdNowTime, &QWidget::hide);
    QObject::connect(announcer.get(), &Announcer::speakingDone, cmdNowTime, &QWidget::show);
    scheduler = std::make_unique<Scheduler>(now, *announcer, *face, controls);
    // Runs before the playback callback is set, so nothing from the start-up can reach the log.
    scheduler->startUp();

    // An announcement is recognised by its hour clip: Voice/08h.wav is logged, while Voice/10.wav,
    // Voice/05m.wav and chime.wav are passed over. With a real clock the logged time stands still,
    // as the fake clock is not moved then.
    device.setOnPlay([this](const QString& path) {
        if (!path.endsWith(QLatin1String("h.wav")))
            return;
        announcements.append({clock.now(), m_source});
        if (onAnnouncement)
            onAnnouncement();
    });

    if (!realClock) {
        controls.Timer2->start();
        m_dueScheduler = clock.now().addMSecs(controls.Timer2->interval());
    }
}

ScheduleRig::~ScheduleRig() = default;

void ScheduleRig::tick()
{
    const QDateTime startedAt = clock.now();
    const bool wasRinging = ringing();
    SchedulerTick record{startedAt, scheduler->state().intAlarmCount, 0, false, 0, false};

    m_source = Source::Scheduler;
    scheduler->Timer2_Tick();
    m_source = Source::None;

    // The scheduler restarts Timer2 as its tick begins.
    if (controls.Timer2->isActive())
        m_dueScheduler = startedAt.addMSecs(controls.Timer2->interval());
    // Counted from the clock after the handler, because the alarm starts once the tick's
    // announcement is over. A repeat that was already running keeps its due time, so it is not
    // touched here.
    if (!wasRinging && ringing())
        m_dueRepeat = clock.now().addMSecs(controls.tmrAlarmInt->interval());

    record.countAfter = scheduler->state().intAlarmCount;
    record.ringingAfter = ringing();
    record.announcementsAfter = announcements.size();
    record.startedRinging = !wasRinging && ringing();
    schedulerTicks.append(record);
}

void ScheduleRig::repeatTick()
{
    // Qt sets a precise timer's next timeout before its handler runs: one
    // period after the due time, or one period from now when that is past.
    const QDateTime now = clock.now();
    const int period = controls.tmrAlarmInt->interval();
    m_dueRepeat = m_dueRepeat.addMSecs(period);
    // A repeat due at second 1 but delivered at second 3 would come next at second 2, already
    // gone; it moves to second 4 and the missed period is dropped.
    if (m_dueRepeat < now)
        m_dueRepeat = now.addMSecs(period);

    m_source = Source::Repeat;
    scheduler->tmrAlarmInt_Tick();
    m_source = Source::None;
    repeatTicks.append({scheduler->state().intAlarmCount, ringing()});
}

void ScheduleRig::pressTime()
{
    m_source = Source::Button;
    announcer->cmdNowTime_Click();
    m_source = Source::None;
}

void ScheduleRig::pressOK()
{
    // Taken before the handler, which starts Timer2 with an interval aimed from this moment.
    const QDateTime pressedAt = clock.now();
    scheduler->cmdAlrmOK_Click();
    m_dueScheduler = pressedAt.addMSecs(controls.Timer2->interval());
}

void ScheduleRig::pressStop()
{
    scheduler->cmdAlarmStop_Click();
}

void ScheduleRig::openAlarmFrame()
{
    scheduler->mnuAlarmTime_Click();
}

void ScheduleRig::setAlarmTime(const QString& typed)
{
    openAlarmFrame();
    controls.txtAlarmTime->setText(typed);
    pressOK();
}

// The caption must match the table exactly; one that matches no item selects nothing.
void ScheduleRig::selectInterval(const QString& caption)
{
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i)
        if (QLatin1String(kIntervalItems[i].caption.data(), qsizetype(kIntervalItems[i].caption.size())) == caption)
            scheduler->selectInterval(i);
}

// Delivers the ticks due up to and including end, in the order of their due times. Which timers
// run is asked again on each pass, since a handler may start or stop either of them.
void ScheduleRig::runUntil(const QDateTime& end)
{
    for (;;) {
        const bool schedulerRuns = controls.Timer2->isActive();
        const bool repeatRuns = controls.tmrAlarmInt->isActive();
        if (!schedulerRuns && !repeatRuns)
            break;
        // On equal due times the scheduler goes first.
        const bool schedulerNext = schedulerRuns && (!repeatRuns || m_dueScheduler <= m_dueRepeat);
        const QDateTime due = schedulerNext ? m_dueScheduler : m_dueRepeat;
        if (due > end)
            break;
        // Clips played by the last handler may have carried the clock past this due time. It is
        // not set back then, and the tick comes late, once.
        if (clock.now() < due)
            clock.set(due);
        if (schedulerNext)
            tick();
        else
            repeatTick();
    }
    // When speech ran on beyond end, the clock stays where the speech left it.
    if (clock.now() < end)
        clock.set(end);
}

int ScheduleRig::announcementsBy(Source source) const
{
    return int(std::count_if(announcements.cbegin(), announcements.cend(),
        [source](const Announcement& a) { return a.source == source; }));
}

QVector<QDateTime> ScheduleRig::announcementTimesBy(Source source) const
{
    QVector<QDateTime> times;
    for (const Announcement& a : announcements)
        if (a.source == source)
            times << a.at;
    return times;
}

bool ScheduleRig::ringing() const
{
    return controls.tmrAlarmInt->isActive();
}

void ScheduleRig::forgetHistory()
{
    announcements.clear();
    schedulerTicks.clear();
    repeatTicks.clear();
    device.played.clear();
}
