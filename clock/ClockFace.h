#pragma once

#include <QDate>

class Clock;
class QLabel;
class QTimer;
class QWidget;

// The face of the main window: the AM/PM mark and the time, refreshed from
// the clock on every tick, and the date caption in the window's title.
class ClockFace final {
public:
    ClockFace(const Clock& clock, QLabel* lblAMPM, QLabel* lblTime, QWidget* window);

    void Timer1_Tick();
    void ShowDateCaption();
    // The title shows a date, and it is not this day: the clock slept or
    // was set across a midnight.
    [[nodiscard]] bool showsAnotherDayThan(const QDate& day) const;

    // Starts the face timer to fall due this long after the next whole
    // second of the clock: the face then changes within a few ms of the true
    // second, once a second. The scheduler tick falls due at the same
    // moment, so that one wake-up serves both.
    static constexpr int kRefreshAfterSecondMs = 1;
    void startAtNextSecond(QTimer* Timer1) const;

private:
    const Clock& m_clock;
    QLabel* m_lblAMPM;
    QLabel* m_lblTime;
    QWidget* m_window;
    QDate m_captionDate; // the date the title shows; none before the first caption
};
