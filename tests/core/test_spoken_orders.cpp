/*
 * Checks which voice clips tell a time in the Japanese and the English reading order, by comparing
 * names and paths rather than playing sound. Each test function is fed by the function of the same
 * name ending in _data, whose rows set the order, the time or the folder. The clips chosen by the
 * core functions are compared with clipsPlayedByMinute for single times, and with lists written
 * out here for a whole voice folder. The last test takes one SpokenTime through captureTime and
 * then speakInOrder, and looks at the texts left in it.
 */
#include "core/SpokenTime.h"
#include "tests/core/SpokenOrderCases.h"

#include <QDir>
#include <QSet>
#include <QTest>

// The test tables carry WholeMinutes as a column, so Qt's meta-type system has to know it. The
// macro specialises a Qt template and therefore stands outside the unnamed namespace below.
Q_DECLARE_METATYPE(WholeMinutes)

namespace {

QString partName(SpokenPart part)
{
    switch (part) {
    case SpokenPart::Hour:
        return QStringLiteral("hour");
    case SpokenPart::Tens:
        return QStringLiteral("tens");
    case SpokenPart::Units:
        // Units leaves the switch for the shared return below, so a path without a matching case
        // still returns a text.
        break;
    }
    return QStringLiteral("units");
}

// "tens 15m.wav", so that a mismatch shows which part played what.
QStringList described(const QList<SpokenClip>& clips)
{
    QStringList lines;
    for (const SpokenClip& clip : clips)
        lines << partName(clip.part) + QLatin1Char(' ') + clip.fileName;
    return lines;
}

} // namespace

// Qt Test calls the private slots by itself and runs a test once for each row its _data slot adds.
// A renamed test needs its _data slot renamed with it, or QFETCH finds no columns.
class TestSpokenOrders : public QObject {
    Q_OBJECT

private slots:
    void clipsPlayed_data();
    void clipsPlayed();
    void wholeMinuteClips_data();
    void wholeMinuteClips();
    void voiceFolderNeeds_data();
    void voiceFolderNeeds();
    void textsAfterAnnouncement_data();
    void textsAfterAnnouncement();
};

void TestSpokenOrders::clipsPlayed_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<int>("hour12");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QString>("hourFile");

    // 120 rows: the hour stays at 8 while the minute takes each value from 0 to 59 in both orders,
    // so these rows vary the minute's clips alone.
    for (const ReadingOrder order : {ReadingOrder::Japanese, ReadingOrder::English})
        for (int minute = 0; minute < 60; ++minute)
            QTest::addRow("%s order says 8:%02d", qPrintable(orderName(order)), minute)
                << order << 8 << minute << QStringLiteral("08h.wav");

    struct Hour {
        int hour12;
        const char* file;
    };
    // 36 more rows vary the hour instead: 1 needs a leading zero in its file name, 10 and 12 do
    // not. The six minutes cover the full hour, one digit, ten, a teen, a round ten and a
    // tens-and-units pair.
    for (const ReadingOrder order : {ReadingOrder::Japanese, ReadingOrder::English})
        for (const Hour h : {Hour{12, "12h.wav"}, Hour{1, "01h.wav"}, Hour{10, "10h.wav"}})
            for (const int minute : {0, 7, 10, 15, 40, 59})
                QTest::addRow("%s order at %d:%02d says the hour with %s", qPrintable(orderName(order)), h.hour12, minute, h.file)
                    << order << h.hour12 << minute << QString::fromLatin1(h.file);
}

void TestSpokenOrders::clipsPlayed()
{
    QFETCH(ReadingOrder, order);
    QFETCH(int, hour12);
    QFETCH(int, minute);
    QFETCH(QString, hourFile);

    const QList<SpokenClip> expected = clipsPlayedByMinute(order, hourFile, minute);
    // Part and name are compared together first, so a right file in the wrong part fails here; the
    // next check covers the plain list of names.
    QCOMPARE(described(spokenClips(order, hour12, minute)), described(expected));
    QCOMPARE(spokenFileNames(order, hour12, minute), fileNamesOf(expected));
}

// Every time of the dial, against the table above, for folders that hold
// some, all or none of the whole-minute clips.
void TestSpokenOrders::wholeMinuteClips_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<WholeMinutes>("held");

    // The sets start with no bit on, and the loop touches only 10 to 59. At minute 20, every and
    // roundTens gain the bit and oddOnes does not; at 21, every and oddOnes gain it.
    WholeMinutes every;
    WholeMinutes roundTens;
    WholeMinutes oddOnes;
    for (int minute = 10; minute < 60; ++minute) {
        every.set(static_cast<std::size_t>(minute));
        roundTens.set(static_cast<std::size_t>(minute), minute % 10 == 0);
        oddOnes.set(static_cast<std::size_t>(minute), minute % 2 == 1);
    }
    // Bits below ten name no clip: one-digit minutes keep the order's clips.
    WholeMinutes below = every;
    below.set(0).set(5).set(9);
    for (const ReadingOrder order : {ReadingOrder::Japanese, ReadingOrder::English}) {
        const char* name = order == ReadingOrder::English ? "English" : "Japanese";
        QTest::addRow("%s order, folder without whole-minute clips", name) << order << WholeMinutes();
        QTest::addRow("%s order, folder with every whole-minute clip", name) << order << every;
        QTest::addRow("%s order, folder with the round tens only", name) << order << roundTens;
        QTest::addRow("%s order, folder with the odd minutes only", name) << order << oddOnes;
        QTest::addRow("%s order, bits under ten are ignored", name) << order << below;
    }
}

void TestSpokenOrders::wholeMinuteClips()
{
    QFETCH(ReadingOrder, order);
    QFETCH(WholeMinutes, held);

    QStringList said;
    QStringList expected;
    // Each row walks all 720 times of the dial, 12 hours by 60 minutes.
    for (int hour12 = 1; hour12 <= 12; ++hour12)
        for (int minute = 0; minute < 60; ++minute) {
            // The time leads each line, as in "8:05 ", so a mismatch in the long lists names the
            // moment it belongs to.
            const QString time = QStringLiteral("%1:%2 ").arg(hour12).arg(minute, 2, 10, QLatin1Char('0'));
            const QString hourFile = QStringLiteral("%1h.wav").arg(hour12, 2, 10, QLatin1Char('0'));
            said << time + described(spokenClips(order, hour12, minute, held)).join(QStringLiteral(", "));
            expected << time + described(clipsPlayedByMinute(order, hourFile, minute, held)).join(QStringLiteral(", "));
            // A wrong file name ends the test here, at the first time that has it. A clip with the
            // right name but the wrong part passes this and is caught by the comparison after the
            // loops.
            QCOMPARE(spokenFileNames(order, hour12, minute, held), fileNamesOf(clipsPlayedByMinute(order, hourFile, minute, held)));
        }
    QCOMPARE(said, expected);
}

void TestSpokenOrders::voiceFolderNeeds_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QStringList>("expected");

    QStringList hours;
    for (int hour = 1; hour <= 12; ++hour)
        hours << QStringLiteral("%1h.wav").arg(hour, 2, 10, QLatin1Char('0'));

    // 12 hours, 5 round tens and 10 units make 27. The units start at 0 because 00m.wav is played
    // after a round ten, as at 10:30 in the last table.
    QStringList japanese = hours;
    japanese << "10.wav" << "20.wav" << "30.wav" << "40.wav" << "50.wav";
    for (int units = 0; units <= 9; ++units)
        japanese << QStringLiteral("0%1m.wav").arg(units);
    QTest::addRow("Japanese order needs 27 files") << ReadingOrder::Japanese << japanese;

    // 12 hours, 0.wav and 10.wav, 9 teens, 4 round tens, 9 units and oclock.wav make 37. Here the
    // units start at 1: no 00m.wav is needed, since 8:10 ends with 10.wav.
    QStringList english = hours;
    english << "0.wav" << "10.wav";
    for (int units = 1; units <= 9; ++units)
        english << QStringLiteral("1%1m.wav").arg(units);
    english << "20.wav" << "30.wav" << "40.wav" << "50.wav";
    for (int units = 1; units <= 9; ++units)
        english << QStringLiteral("0%1m.wav").arg(units);
    english << "oclock.wav";
    QTest::addRow("English order needs 37 files") << ReadingOrder::English << english;
}

void TestSpokenOrders::voiceFolderNeeds()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QStringList, expected);

    const QStringList needed = requiredFileNames(order);
    // The sets below ignore order and drop duplicates, so the sizes are compared first; a name
    // listed twice would otherwise go unnoticed.
    QCOMPARE(needed.size(), expected.size());
    QCOMPARE(QSet<QString>(needed.begin(), needed.end()), QSet<QString>(expected.begin(), expected.end()));
    // 00.wav is the tens path built for minutes below ten, and neither order plays it.
    QVERIFY(!needed.contains(QStringLiteral("00.wav")));
}

// The seven texts after one announcement: captureTime builds all three
// paths, the order stores the path of each clip it plays in its part.
void TestSpokenOrders::textsAfterAnnouncement_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QString>("timeText");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("digits"); // hour, tens, units
    QTest::addColumn<QStringList>("paths");  // hour, tens, units, as names in the folder
    QTest::addColumn<QStringList>("played");

    const ReadingOrder japanese = ReadingOrder::Japanese;
    const ReadingOrder english = ReadingOrder::English;
    // The tens digit 1 gives way to the whole word 15m.wav, while 05m.wav stays in the units path
    // without being played.
    QTest::addRow("English at 8:15 leaves ten to nineteen's word in the tens path")
        << english << "AM 08:15:42" << "English" << QStringList{"08", "1", "5"}
        << QStringList{"08h.wav", "15m.wav", "05m.wav"} << QStringList{"08h.wav", "15m.wav"};
    QTest::addRow("English at 8:10 keeps the tens word it plays and the unplayed counter")
        << english << "AM 08:10:00" << "English" << QStringList{"08", "1", "0"}
        << QStringList{"08h.wav", "10.wav", "00m.wav"} << QStringList{"08h.wav", "10.wav"};
    QTest::addRow("English at 8:05 leaves the oh in the tens path")
        << english << "AM 08:05:09" << "English" << QStringList{"08", "0", "5"}
        << QStringList{"08h.wav", "0.wav", "05m.wav"} << QStringList{"08h.wav", "0.wav", "05m.wav"};
    // Only the units path is replaced: 00.wav stays in the tens path, unplayed.
    QTest::addRow("English at the full hour leaves o'clock in the units path")
        << english << "PM 12:00:30" << "English" << QStringList{"12", "0", "0"}
        << QStringList{"12h.wav", "00.wav", "oclock.wav"} << QStringList{"12h.wav", "oclock.wav"};
    QTest::addRow("English at 9:47 plays the paths as built")
        << english << "PM 09:47:00" << "English" << QStringList{"09", "4", "7"}
        << QStringList{"09h.wav", "40.wav", "07m.wav"} << QStringList{"09h.wav", "40.wav", "07m.wav"};
    QTest::addRow("Japanese at 8:05 keeps the unplayed tens path as built")
        << japanese << "AM 08:05:09" << "Japanese" << QStringList{"08", "0", "5"}
        << QStringList{"08h.wav", "00.wav", "05m.wav"} << QStringList{"08h.wav", "05m.wav"};
    QTest::addRow("Japanese at the full hour plays the hour alone")
        << japanese << "AM 01:00:00" << "Japanese" << QStringList{"01", "0", "0"}
        << QStringList{"01h.wav", "00.wav", "00m.wav"} << QStringList{"01h.wav"};
    QTest::addRow("Japanese at 10:30 says the counter alone")
        << japanese << "PM 10:30:59" << "Japanese" << QStringList{"10", "3", "0"}
        << QStringList{"10h.wav", "30.wav", "00m.wav"} << QStringList{"10h.wav", "30.wav", "00m.wav"};
    QTest::addRow("an empty folder name leaves a bare separator")
        << english << "PM 08:05:00" << "" << QStringList{"08", "0", "5"}
        << QStringList{"08h.wav", "0.wav", "05m.wav"} << QStringList{"08h.wav", "0.wav", "05m.wav"};
}

void TestSpokenOrders::textsAfterAnnouncement()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QString, timeText);
    QFETCH(QString, folder);
    QFETCH(QStringList, digits);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, played);

    SpokenTime spoken;
    // The order of the two calls matters: captureTime fills the digits and paths from the text,
    // and speakInOrder then works on that same object. Both get the same folder.
    captureTime(spoken, timeText, folder);
    QStringList heard;
    // The callback stands in for the player and notes each path, so heard holds them in the order
    // they would sound.
    speakInOrder(spoken, order, folder, [&heard](const QString& path) { heard << path; });

    QCOMPARE(heard, inFolder(folder, played));
    QCOMPARE(spoken.strNowText, timeText);
    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    QCOMPARE((QStringList{spoken.strHourDigits, spoken.strTensDigit, spoken.strUnitsDigit}), digits);
    QCOMPARE((QStringList{spoken.strHourWav, spoken.strTensWav, spoken.strUnitsWav}), inFolder(folder, paths));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSpokenOrders)
#include "test_spoken_orders.moc"
