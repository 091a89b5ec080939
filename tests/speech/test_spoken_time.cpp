/*
 * Checks which clips the Announcer plays for a given time, which paths it leaves in its fields and
 * when it signals that it speaks. Each test builds a Speaker, calls cmdNowTime_Click and compares
 * at once, so the click must have played everything by the time it returns. The fake clock decides
 * the time said, and the recording device's list of played paths is the main evidence. Tests with
 * a _data slot run once for each row it adds.
 */
#include "speech/Announcer.h"
#include "core/SpokenTime.h"
#include "tests/core/SpokenOrderCases.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeVoice.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/TestWav.h"
#include "tests/support/WorkDir.h"

#include <QDir>
#include <QTest>

namespace {

// The Time button at work: a clock standing at the given time, a recording
// device that takes clipMs to play each clip, and the voice.
struct Speaker {
    Speaker(const QTime& time, ReadingOrder order, qint64 clipMs = 400)
        : clock(QDateTime(QDate(2026, 3, 4), time))
        , device(&clock, clipMs)
    {
        // Member initialisers run before this body, so the announcer already exists when the order
        // is set. It has to read the voice at the click; the tests that change voice.folder
        // afterwards rely on that too.
        voice.order = order;
    }

    // Declaration order matters: the device is given the clock's address and the announcer is
    // built from the other three, so it comes last and is destroyed first.
    FakeClock clock;
    RecordingDevice device;
    FakeVoice voice;
    Announcer announcer{clock, device, voice};
};

} // namespace

class TestSpokenTime : public QObject {
    Q_OBJECT

private slots:
    void filesPlayed_data();
    void filesPlayed();
    void wholeMinuteClipOfTheFolder_data();
    void wholeMinuteClipOfTheFolder();
    void englishOrderLeavesRewrittenPaths();
    void speakingIsToldAroundTheClips_data();
    void speakingIsToldAroundTheClips();
    void emptyFolderNameLeavesBareSeparator();
    void minuteIsTakenAtStart();
};

void TestSpokenTime::filesPlayed_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("hourFile");

    for (const ReadingOrder order : {ReadingOrder::Japanese, ReadingOrder::English})
        for (int minute = 0; minute < 60; ++minute)
            QTest::addRow("%s order says 8:%02d", qPrintable(orderName(order)), minute)
                << order << QTime(8, minute, 30) << QStringLiteral("08h.wav");

    struct Hour {
        int hour;
        const char* file;
    };
    // Hours follow the twelve-hour clock: 0 and 12 both expect 12h.wav, and 13 expects 01h.wav.
    for (const ReadingOrder order : {ReadingOrder::Japanese, ReadingOrder::English})
        for (const Hour h : {Hour{0, "12h.wav"}, Hour{12, "12h.wav"}, Hour{13, "01h.wav"}})
            for (const int minute : {0, 7, 10, 15, 40, 59})
                QTest::addRow("%s order at %02d:%02d says the hour with %s", qPrintable(orderName(order)), h.hour, minute, h.file)
                    << order << QTime(h.hour, minute, 0) << QString::fromLatin1(h.file);
}

void TestSpokenTime::filesPlayed()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QTime, time);
    QFETCH(QString, hourFile);

    // Only the minute and the order select the clips after the hour; the hour's file comes from
    // the row.
    const QStringList expected = fileNamesOf(clipsPlayedByMinute(order, hourFile, time.minute()));

    Speaker s(time, order);
    s.announcer.cmdNowTime_Click();

    QCOMPARE(s.device.played, inFolder(s.voice.folder, expected));
    QVERIFY(!s.device.leftOpen());
}

// A voice folder on disk holding a few whole-minute clips: one as named,
// one under other letter case, one that is no WAV. Only the minute said is
// looked up; the clips of the order are not there and need not be.
void TestSpokenTime::wholeMinuteClipOfTheFolder_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QStringList>("played");
    QTest::addColumn<QString>("tensPath");

    for (const ReadingOrder order : {ReadingOrder::Japanese, ReadingOrder::English}) {
        const char* name = order == ReadingOrder::English ? "English" : "Japanese";
        // One whole-minute clip stands in for the tens and units clips: 20:25 gives 08h.wav, then
        // 25m.wav.
        QTest::addRow("%s order plays the hour and the folder's clip of 8:25", name)
            << order << QTime(20, 25, 7) << QStringList{"08h.wav", "25m.wav"} << "25m.wav";
        // The file on disk is 45M.WAV, yet the expected path keeps the spelling 45m.wav.
        QTest::addRow("%s order finds the clip of 8:45 under other case by its own name", name)
            << order << QTime(8, 45) << QStringList{"08h.wav", "45m.wav"} << "45m.wav";
        // 35m.wav exists but cannot be played, so 8:35 falls back to 30.wav and 05m.wav, in
        // English order too.
        QTest::addRow("%s order says 8:35 with its own clips: that clip does not play", name)
            << order << QTime(8, 35) << QStringList{"08h.wav", "30.wav", "05m.wav"} << "30.wav";
        QTest::addRow("%s order says 8:50 with its own clips: the folder has none for it", name)
            << order << QTime(8, 50) << fileNamesOf(clipsPlayedByMinute(order, QStringLiteral("08h.wav"), 50)) << "50.wav";
        QTest::addRow("%s order plays the folder's clip of ten", name)
            << order << QTime(11, 10) << QStringList{"11h.wav", "10m.wav"} << "10m.wav";
    }
}

void TestSpokenTime::wholeMinuteClipOfTheFolder()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QTime, time);
    QFETCH(QStringList, played);
    QFETCH(QString, tensPath);

    WorkDir work;
    work.writeFile(QStringLiteral("Voice/25m.wav"), toneWav(500.0, 40));
    work.writeFile(QStringLiteral("Voice/10m.wav"), toneWav(520.0, 40));
    work.writeFile(QStringLiteral("Voice/45M.WAV"), toneWav(540.0, 40));
    // The length is passed because the literal holds NUL bytes; without it the array would end
    // after five bytes. The data starts with RIFF and WAVE but has no fmt chunk, so looking at the
    // first twelve bytes alone would not rule it out.
    work.writeFile(QStringLiteral("Voice/35m.wav"), QByteArray("RIFF\x10\0\0\0WAVEjunk data", 20));

    Speaker s(time, order);
    s.announcer.cmdNowTime_Click();

    QCOMPARE(s.device.played, inFolder(s.voice.folder, played));
    // The field holds the whole-minute clip's path when that was played, and otherwise the path of
    // the tens clip.
    QCOMPARE(s.announcer.strTensWav, s.voice.folder + QDir::separator() + tensPath);
}

void TestSpokenTime::englishOrderLeavesRewrittenPaths()
{
    Speaker s(QTime(8, 15, 42), ReadingOrder::English);
    s.voice.folder = QStringLiteral("English");
    s.announcer.cmdNowTime_Click();

    const Announcer& a = s.announcer;
    const QString sep = QDir::separator();
    QCOMPARE(a.strNowText, QStringLiteral("AM 08:15:42"));
    QCOMPARE(a.strHourDigits, QStringLiteral("08"));
    QCOMPARE(a.strTensDigit, QStringLiteral("1"));
    QCOMPARE(a.strUnitsDigit, QStringLiteral("5"));
    QCOMPARE(a.strHourWav, "English" + sep + "08h.wav");
    // The tens digit is 1, but English order says fifteen as one clip, so this path becomes
    // 15m.wav. The units path still names 05m.wav, although that clip is not played.
    QCOMPARE(a.strTensWav, "English" + sep + "15m.wav");
    QCOMPARE(a.strUnitsWav, "English" + sep + "05m.wav");
    QCOMPARE(s.device.played, inFolder(s.voice.folder, {"08h.wav", "15m.wav"}));
}

void TestSpokenTime::speakingIsToldAroundTheClips_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("clips");
    QTest::addRow("Japanese order, three clips") << ReadingOrder::Japanese << QTime(8, 15) << 3;
    QTest::addRow("English order at the full hour, two clips") << ReadingOrder::English << QTime(8, 0) << 2;
}

// The window hides the Time button on "speaking" and shows it on "done":
// both come once, around every clip, and speaking() holds between them.
void TestSpokenTime::speakingIsToldAroundTheClips()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QTime, time);
    QFETCH(int, clips);

    Speaker s(time, order);
    QStringList told;
    // Signals and clips append to one list, which shows their order relative to each other. Each
    // entry also records speaking() at that moment: it must already be true when speakingStarted
    // arrives and already false at speakingDone.
    QObject::connect(&s.announcer, &Announcer::speakingStarted, [&] {
        told << (s.announcer.speaking() ? "speaking, already speaking" : "speaking");
    });
    QObject::connect(&s.announcer, &Announcer::speakingDone, [&] {
        told << (s.announcer.speaking() ? "done, still speaking" : "done");
    });
    s.device.setOnPlay([&](const QString&) { told << (s.announcer.speaking() ? "clip" : "clip, not speaking"); });

    QVERIFY(!s.announcer.speaking());
    s.announcer.cmdNowTime_Click();

    QStringList expected{"speaking"};
    for (int i = 0; i < clips; ++i)
        expected << "clip";
    expected << "done";
    QCOMPARE(told, expected);
    QVERIFY(!s.announcer.speaking());
}

void TestSpokenTime::emptyFolderNameLeavesBareSeparator()
{
    Speaker s(QTime(20, 5), ReadingOrder::English);
    s.voice.folder.clear();
    s.announcer.cmdNowTime_Click();

    const QString sep = QDir::separator();
    // The separator is added even when the folder is empty, so the names do not become plain
    // relative ones. At 20:05 English order also plays 0.wav for the tens digit.
    QCOMPARE(s.device.played, QStringList({sep + "08h.wav", sep + "0.wav", sep + "05m.wav"}));
    QCOMPARE(s.announcer.strUnitsWav, sep + "05m.wav");
}

void TestSpokenTime::minuteIsTakenAtStart()
{
    // Three clips of 1500 ms carry the clock from 8:14:59 to 8:15:03.5, so the minute turns during
    // the first clip. The tens and units must still be those of 14.
    Speaker s(QTime(8, 14, 59), ReadingOrder::Japanese, 1500);
    s.announcer.cmdNowTime_Click();

    QCOMPARE(s.device.played, inFolder(s.voice.folder, {"08h.wav", "10.wav", "04m.wav"}));
    QCOMPARE(s.announcer.strNowText, QStringLiteral("AM 08:14:59"));
    // Proves that the clock did pass the full minute while speaking; otherwise the checks above
    // would show nothing.
    QVERIFY(s.clock.now().time() >= QTime(8, 15, 3));
}

QTEST_MAIN(TestSpokenTime)
#include "test_spoken_time.moc"
