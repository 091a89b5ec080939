#include "clock/ClockFace.h"
#include "core/DateCaption.h"
#include "core/TimeText.h"
#include "tests/support/FakeClock.h"

#include <QLabel>
#include <QLocale>
#include <QTest>

class TestClock : public QObject {
    Q_OBJECT

private slots:
    void timeText_data();
    void timeText();
    void timeTextForEveryHour();
    void timeTextUnderLocaleDigits_data();
    void timeTextUnderLocaleDigits();
    void faceShowsAsciiDigitsUnderTheSystemLocale();
    void dateCaption_data();
    void dateCaption();
    void faceShowsMarkAndTime_data();
    void faceShowsMarkAndTime();
};

void TestClock::timeText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::addRow("midnight is twelve AM") << QTime(0, 0, 0) << "AM 12:00:00";
    QTest::addRow("just after midnight") << QTime(0, 5, 9) << "AM 12:05:09";
    QTest::addRow("one-digit morning hour gets its zero") << QTime(8, 5, 9) << "AM 08:05:09";
    QTest::addRow("nine o'clock") << QTime(9, 7, 3) << "AM 09:07:03";
    QTest::addRow("ten keeps both digits") << QTime(10, 5, 9) << "AM 10:05:09";
    QTest::addRow("last second before noon") << QTime(11, 59, 59) << "AM 11:59:59";
    QTest::addRow("noon is twelve PM") << QTime(12, 0, 0) << "PM 12:00:00";
    QTest::addRow("last second of the noon hour") << QTime(12, 59, 59) << "PM 12:59:59";
    QTest::addRow("one PM") << QTime(13, 0, 0) << "PM 01:00:00";
    QTest::addRow("nine PM") << QTime(21, 30, 0) << "PM 09:30:00";
    QTest::addRow("ten PM takes the blank from the number") << QTime(22, 30, 0) << "PM 10:30:00";
    QTest::addRow("last second of the day") << QTime(23, 59, 59) << "PM 11:59:59";
}

void TestClock::timeText()
{
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    // The system may write the hour with or without its leading zero.
    QCOMPARE(GetTimeText(time.hour(), time.toString(QStringLiteral("H:mm:ss"))), expected);
    QCOMPARE(GetTimeText(time.hour(), time.toString(QStringLiteral("HH:mm:ss"))), expected);
    QCOMPARE(GetTimeText(QDateTime(QDate(2026, 3, 4), time)), expected);
}

void TestClock::timeTextForEveryHour()
{
    for (int hour = 0; hour < 24; ++hour) {
        const QTime time(hour, 7, 3);
        const QString text = GetTimeText(QDateTime(QDate(2026, 3, 4), time));
        const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
        const QString expected = QStringLiteral("%1 %2:07:03")
                                     .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"))
                                     .arg(hour12, 2, 10, QLatin1Char('0'));
        QCOMPARE(text, expected);
        QCOMPARE(text.size(), 11);
    }
}

void TestClock::timeTextUnderLocaleDigits_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("systemTail"); // how the system time text ends
    QTest::addColumn<QString>("expected");
    QTest::addRow("Arabic of Egypt") << "ar_EG" << QTime(8, 5, 9) << " 8:05:09" << "AM 08:05:09";
    QTest::addRow("Persian") << "fa_IR" << QTime(22, 30, 0) << "22:30:00" << "PM 10:30:00";
    QTest::addRow("Marathi") << "mr_IN" << QTime(0, 7, 3) << " 0:07:03" << "AM 12:07:03";
    QTest::addRow("Bengali of Bangladesh") << "bn_BD" << QTime(13, 59, 58) << "13:59:58" << "PM 01:59:58";
    QTest::addRow("Nepali") << "ne_NP" << QTime(11, 1, 2) << "11:01:02" << "AM 11:01:02";
    // Its own 24-hour format writes the hour with its zero.
    QTest::addRow("Burmese keeps its own pattern") << "my_MM" << QTime(9, 4, 6) << " 09:04:06" << "AM 09:04:06";
    QTest::addRow("American English") << "en_US" << QTime(12, 0, 0) << "12:00:00" << "PM 12:00:00";
}

void TestClock::timeTextUnderLocaleDigits()
{
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    QFETCH(QString, systemTail);
    QFETCH(QString, expected);
    const QString systemText = systemTimeText(time, QLocale(locale));
    QVERIFY2((QLatin1Char(' ') + systemText).endsWith(systemTail), qPrintable(systemText));
    QCOMPARE(GetTimeText(time.hour(), systemText), expected);
}

// Run once more by CTest under a locale with its own digits.
void TestClock::faceShowsAsciiDigitsUnderTheSystemLocale()
{
    FakeClock clock(QDateTime(QDate(2025, 3, 6), QTime(20, 47, 36)));
    QWidget window;
    auto* lblAMPM = new QLabel(QStringLiteral("AM/PM"), &window);
    auto* lblTime = new QLabel(QStringLiteral("00:00:00"), &window);
    ClockFace clockFace(clock, lblAMPM, lblTime, &window);

    clockFace.Timer1_Tick();

    QCOMPARE(lblAMPM->text(), QStringLiteral("PM"));
    QCOMPARE(lblTime->text(), QStringLiteral("08:47:36"));
    QCOMPARE(GetTimeText(clock.now()), QStringLiteral("PM 08:47:36"));
}

void TestClock::dateCaption_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::addRow("Wednesday with a one-digit day") << QDate(2025, 3, 5) << "en_US" << "March 05(Wed)";
    QTest::addRow("Thursday is Thr") << QDate(2025, 3, 6) << "en_US" << "March 06(Thr)";
    QTest::addRow("Friday") << QDate(2025, 3, 7) << "en_US" << "March 07(Fri)";
    QTest::addRow("Saturday") << QDate(2025, 3, 8) << "en_US" << "March 08(Sat)";
    QTest::addRow("Sunday") << QDate(2025, 3, 9) << "en_US" << "March 09(Sun)";
    QTest::addRow("Monday") << QDate(2025, 3, 10) << "en_US" << "March 10(Mon)";
    QTest::addRow("Tuesday at the year's end") << QDate(2024, 12, 31) << "en_US" << "December 31(Tue)";
    QTest::addRow("the month's name follows the locale") << QDate(2025, 1, 23) << "de_DE" << "Januar 23(Thr)";
}

void TestClock::dateCaption()
{
    QFETCH(QDate, date);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(::dateCaption(date, QLocale(locale)), expected);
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
    QCOMPARE(window.windowTitle(), QStringLiteral("March 06(Thr)"));
}

QTEST_MAIN(TestClock)
#include "test_clock.moc"
