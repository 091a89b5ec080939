#include "schedule/AlarmKeys.h"

#include "schedule/ScheduleLog.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

// The keys that press a focused button.
[[nodiscard]] bool pressesButton(const QKeyEvent& key)
{
    // The keypad's Enter carries KeypadModifier, so that one modifier is let through.
    if (key.modifiers() & ~Qt::KeypadModifier)
        return false;
    return key.key() == Qt::Key_Space || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

AlarmKeys::AlarmKeys(QPushButton* cmdAlarmStop, QPushButton* cmdNowTime)
    : m_stop(cmdAlarmStop)
    , m_time(cmdNowTime)
{
    m_stop->installEventFilter(this);
    if (m_time)
        m_time->installEventFilter(this);
}

void AlarmKeys::alarmStarted()
{
    // The keyboard may be elsewhere: with another program, or nowhere once
    // a window of this one has closed and nothing handed it back. The
    // ringing window asks for it, so that the next key reaches Stop.
    m_stop->window()->activateWindow();
    m_stop->setFocus(Qt::OtherFocusReason);
}

void AlarmKeys::alarmStopping()
{
    m_sinceStop.start();
    // Moved while Stop is still visible; hiding it first would let Qt pick the next focus.
    if (m_time && m_stop->window()->focusWidget() == m_stop)
        m_time->setFocus(Qt::OtherFocusReason);
}

bool AlarmKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!pressesButton(key))
        return false;
    if (watched == m_stop) {
        if (!key.isAutoRepeat() && m_stop->isVisible())
            m_stop->click();
        // Held-key repeats are swallowed too; the button sees no press, so the release cannot
        // click again.
        return true;
    }
    // Invalid until a first stop; 399 ms drops the press, 400 passes it.
    if (watched == m_time && m_sinceStop.isValid() && m_sinceStop.elapsed() < kPressesForStopMs) {
        qCDebug(lcSchedule) << "a key pressed for Stop reached Time after the alarm ended; dropped";
        return true;
    }
    return false;
}
