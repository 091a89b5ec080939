/*
 * Ticks a clock face by hand and reads back what it shows. Each test fixes the time with a
 * FakeClock, builds a bare window with two labels, calls Timer1_Tick() for the mark and the
 * 12-hour digits, then ShowDateCaption() for the window title. The tests make these calls directly
 * and run no event loop.
 */
#include "clock/ClockFace.h"
#include "core/TimeText.h"
#include "tests/support/FakeClock.h"

#include <QLabel>
#include <QLocale>
#include <QTest>

class TestClock : public QObject {
    Q_OBJECT

private slots:
    void faceShowsAsciiDigitsUnderTheSystemLocale();
    void faceShowsMarkAndTime_data();
    void faceShowsMarkAndTime();
};


// Run once more by CTest under a locale with its own digits.
void TestClock::faceShowsAsciiDigitsUnderTheSystemLocale()
{
    FakeClock clock(QDateTime(QDate(2025, 3, 6), QTime(20, 47, 36)));
    QWidget window;
    // The window owns both labels; clockFace is declared after it and so is destroyed first, while
    // they still exist.
    auto* lblAMPM = new QLabel(QStringLiteral("AM/PM"), &window);
    auto* lblTime = new QLabel(QStringLiteral("00:00:00"), &window);
    ClockFace clockFace(clock, lblAMPM, lblTime, &window);

    clockFace.Timer1_Tick();

    QCOMPARE(lblAMPM->text(), QStringLiteral("PM"));
    QCOMPARE(lblTime->text(), QStringLiteral("08:47:36"));
    QCOMPARE(GetTimeText(clock.now()), QStringLiteral("PM 08:47:36"));

    clockFace.ShowDateCaption();
    // The month's name follows the system locale, but the day and weekday must stay ASCII under
    // it.
    QCOMPARE(window.windowTitle(), QLocale::system().toString(clock.now().date(), QStringLiteral("MMMM")) + QStringLiteral(" 06(Thr)"));
}


void TestClock::faceShowsMarkAndTime_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("face");
    QTest::addRow("midnight") << QTime(0, 0, 0) << "AM" << "12:00:00";
    QTest::addRow("morning") << QTime(8, 5, 9) << "AM" << "08:05:09";
    QTest::addRow("evening") << QTime(22, 30, 0) << "PM" << "10:30:00";
}

void TestClock::faceShowsMarkAndTime()
{
    QFETCH(QTime, time);
    QFETCH(QString, mark);
    QFETCH(QString, face);
    FakeClock clock(QDateTime(QDate(2025, 3, 6), time));
    QWidget window;
    auto* lblAMPM = new QLabel(QStringLiteral("AM/PM"), &window);
    auto* lblTime = new QLabel(QStringLiteral("00:00:00"), &window);
    ClockFace clockFace(clock, lblAMPM, lblTime, &window);

    clockFace.Timer1_Tick();
    QCOMPARE(lblAMPM->text(), mark);
    QCOMPARE(lblTime->text(), face);
    // Each label grows or shrinks to its text.
    QCOMPARE(lblTime->size(), lblTime->sizeHint());

    clockFace.ShowDateCaption();
    // The month is spelled out here, so this test needs a system locale with English month names.
    QCOMPARE(window.windowTitle(), QStringLiteral("March 06(Thr)"));
}

QTEST_MAIN(TestClock)
#include "test_clock.moc"
