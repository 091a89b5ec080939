#pragma once

class Clock;
class QLabel;
class QWidget;

// The face of the main window: the AM/PM mark and the time, refreshed from
// the clock on every tick, and the date caption in the window's title.
class ClockFace final {
public:
    ClockFace(const Clock& clock, QLabel* lblAMPM, QLabel* lblTime, QWidget* window);

    void Timer1_Tick();
    void ShowDateCaption();

private:
    const Clock& m_clock;
    QLabel* m_lblAMPM;
    QLabel* m_lblTime;
    QWidget* m_window;
};
