#pragma once

#include <QElapsedTimer>
#include <QObject>

class QPushButton;

// The keyboard's way to Stop. Stop takes the focus whenever the alarm
// starts, and takes Space, Enter and Return as they go down rather than when
// Space comes up: a press made while an announcement holds the thread is
// handled only after it, together with its release, and must stop the alarm
// then, before another repeat can begin. Presses that reach the Time button
// within a moment of the alarm's end were made while it rang and were queued
// behind its last announcement; they are dropped, not taken as a press of
// Time.
class AlarmKeys final : public QObject {
public:
    AlarmKeys(QPushButton* cmdAlarmStop, QPushButton* cmdNowTime);

    // Stop is shown: its window asks for the keyboard and Stop takes the
    // focus.
    void alarmStarted();
    // Stop is about to be hidden: Time takes the focus if Stop had it.
    void alarmStopping();

    // How long after the alarm's end a press on Time counts as one made
    // for Stop. Presses queued behind an announcement are handled within a
    // few ms of its end; a deliberate press of Time comes far later.
    static constexpr int kPressesForStopMs = 400;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* m_stop;
    QPushButton* m_time;
    QElapsedTimer m_sinceStop;
};
