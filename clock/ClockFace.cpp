#include "clock/ClockFace.h"

#include "clock/Clock.h"
#include "clock/ClockLog.h"
#include "core/DateCaption.h"
#include "core/TimeText.h"

#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QWidget>

ClockFace::ClockFace(const Clock& clock, QLabel* lblAMPM, QLabel* lblTime, QWidget* window)
    : m_clock(clock)
    , m_lblAMPM(lblAMPM)
    , m_lblTime(lblTime)
    , m_window(window)
{
}

namespace {

// The two labels size themselves to their text; QLabel::setText does
// nothing when the text is unchanged, so the size is only worked out anew
// when the text really changed (once a second for the time, twice a day for
// the mark).
void setAutoSizedText(QLabel* label, const QString& text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    label->adjustSize();
}

} // namespace

void ClockFace::Timer1_Tick()
{
    const QString timeText = GetTimeText(m_clock.now());
    setAutoSizedText(m_lblAMPM, timeText.left(2));
    setAutoSizedText(m_lblTime, timeText.right(8));
}

void ClockFace::ShowDateCaption()
{
    m_captionDate = m_clock.now().date();
    m_window->setWindowTitle(dateCaption(m_captionDate, QLocale::system()));
    qCDebug(lcClock) << "date caption" << m_window->windowTitle();
}

bool ClockFace::showsAnotherDayThan(const QDate& day) const
{
    return m_captionDate.isValid() && m_captionDate != day;
}

void ClockFace::startAtNextSecond(QTimer* Timer1) const
{
    Timer1->start(1000 - m_clock.now().time().msec() + kRefreshAfterSecondMs);
}
