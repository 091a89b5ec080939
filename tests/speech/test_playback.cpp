// The media device's handling of its output stream, through a fake output
// that takes samples in real time and can refuse, block or stall as a sound
// server can.

#include "speech/WarmUpCache.h"
#include "speech/WavMediaDevice.h"
#include "speech/SystemOutput.h"
#include "speech/WavWriter.h"
#include "tests/support/FakeOutput.h"
#include "tests/support/WorkDir.h"

#include <QFile>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include "tests/support/SampleRuns.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Control = FakeOutput::Control;

// A clip of one constant sample value at the fake output's own format, so
// that what it took can be counted sample by sample.
QByteArray constantWav(std::int16_t value, int ms)
{
    // Integer division drops any fraction of a sample. The tests work out their expected lengths
    // with the same expression, so both sides round alike and can be compared exactly.
    const std::vector<std::int16_t> samples(std::size_t(FakeOutput::kRate * ms / 1000), value);
    return pcm16Wav(samples, FakeOutput::kRate, FakeOutput::kChannels);
}


// One sample of exactly this value is enough, so a clip that was cut short counts as heard. The
// answer is only useful if the value belongs to the clip being asked about, which is why the clips
// carry values of their own.
bool heard(const Control& control, std::int16_t value)
{
    for (const std::int16_t s : control.taken())
        if (s == value)
            return true;
    return false;
}

// PlayWav holds its caller until the clip is over or given up, so this is the time the caller was
// held, not the clip's nominal length.
qint64 msToPlay(MediaDevice& device, const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    PlayWav(device, path);
    return timer.elapsed();
}

// A device on a fake output in a fresh working folder.
struct Rig {
    // The test and the fake output share the one Control: the test sets flags and reads counters
    // on it while the device owns the output itself.
    Rig()
        : control(std::make_shared<Control>())
        , device(std::make_unique<WavMediaDevice>(std::make_unique<FakeOutput>(control)))
    {
    }
    ~Rig()
    {
        // Must come before the reset: an open that the fake still blocks is let go first, so that
        // ending the device does not have to wait for it.
        control->release();
        device.reset();
    }

    WorkDir work;
    // Shared, because tests go on reading it after the device and its output are gone, as
    // stuckOutputDoesNotHoldTheEnd does.
    std::shared_ptr<Control> control;
    std::unique_ptr<WavMediaDevice> device;
};

// Collects what the speech category says.
struct SpeechMessages {
    // Only one may exist at a time, since the handler finds it through a static pointer. Tests
    // create it before the Rig, so it is destroyed after the device and also collects what the
    // device says while ending.
    SpeechMessages()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zepatone.speech.debug=true"));
        // Set before the handler is installed, so that the first message already finds its
        // collector.
        s_current = this;
        m_previous = qInstallMessageHandler(&SpeechMessages::handle);
    }
    ~SpeechMessages()
    {
        // The reverse of the constructor: the previous handler is back in place before the pointer
        // is cleared.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    [[nodiscard]] QStringList of(QtMsgType type) const
    {
        const std::lock_guard lock(m_mutex);
        // Whatever is not a warning was filed with the debug messages, so asking for another type,
        // such as critical, also returns that list.
        return type == QtWarningMsg ? m_warnings : m_debug;
    }

private:
    // Static because Qt takes a plain function pointer as its message handler. Messages of other
    // categories are dropped here, not passed on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (!s_current || qstrcmp(context.category, "zepatone.speech") != 0)
            return;
        // Qt calls the handler on the thread that logs, which need not be the one reading the
        // lists through of().
        const std::lock_guard lock(s_current->m_mutex);
        (type == QtWarningMsg ? s_current->m_warnings : s_current->m_debug) << text;
    }

    static inline SpeechMessages* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_warnings;
    QStringList m_debug;
};

} // namespace

class TestPlayback : public QObject {
    Q_OBJECT

private slots:
    void clipsFollowWithoutSilence_data();
    void clipsFollowWithoutSilence();
    void outputRestsAfterTheLastClipAndReopens();
    void blockedOpenHoldsTheCallerBriefly();
    void lostOutput_data();
    void lostOutput();
    void serverThatGoesAwayIsOpenedAfresh_data();
    void serverThatGoesAwayIsOpenedAfresh();
    void stuckOutputDoesNotHoldTheEnd();
    void serverIsUsedWhereSdlLeavesTheChoice_data();
    void serverIsUsedWhereSdlLeavesTheChoice();
    void warmUpOpensAheadOfTheClips();
    void warmUpThatFailsIsHandledAsAtOpen_data();
    void warmUpThatFailsIsHandledAsAtOpen();
    void failureToOpenIsReportedOnce();
    void refusedAndPlayedFilesAreTraced();
    void aClipThatCannotBePlayedIsToldOnce_data();
    void aClipThatCannotBePlayedIsToldOnce();
    void warmedUpClipIsTakenOnlyAsPrepared_data();
    void warmedUpClipIsTakenOnlyAsPrepared();
};

void TestPlayback::clipsFollowWithoutSilence_data()
{
    QTest::addColumn<QVector<int>>("clipMs");

    // No length is a multiple of the output's period (7 ms), the device's
    // (10 ms) or its ring.
    QTest::addRow("three clips of odd lengths") << QVector<int>{173, 61, 259};
    QTest::addRow("a clip shorter than a period in the middle") << QVector<int>{117, 3, 89};
    QTest::addRow("a clip longer than the ring, then a short one") << QVector<int>{1231, 43};
}

void TestPlayback::clipsFollowWithoutSilence()
{
    QFETCH(QVector<int>, clipMs);
    Rig rig;
    QStringList paths;
    std::vector<SampleRun> expected;
    std::int16_t value = 1000;
    for (const int ms : clipMs) {
        paths << QStringLiteral("clip%1.wav").arg(paths.size());
        rig.work.writeFile(paths.back(), constantWav(value, ms));
        expected.push_back({value, std::size_t(FakeOutput::kRate * ms / 1000)});
        value = std::int16_t(value + 1000);
    }

    for (const QString& path : paths)
        PlayWav(*rig.device, path);
    QTest::qWait(50);

    const std::vector<SampleRun> runs = runsOfSound(rig.control->taken());
    QString heardRuns;
    for (const SampleRun& run : runs)
        heardRuns += QStringLiteral(" %1x%2").arg(run.value).arg(run.length);
    QVERIFY2(runs.size() == expected.size(), qPrintable(QStringLiteral("runs heard (value x samples):") + heardRuns));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        QCOMPARE(runs[i].value, expected[i].value);
        QCOMPARE(runs[i].length, expected[i].length);
    }
    QCOMPARE(rig.control->opens.load(), 1);
}

void TestPlayback::outputRestsAfterTheLastClipAndReopens()
{
    Rig rig;
    rig.work.writeFile(QStringLiteral("a.wav"), constantWav(1111, 137));
    rig.work.writeFile(QStringLiteral("b.wav"), constantWav(2222, 71));

    PlayWav(*rig.device, QStringLiteral("a.wav"));
    // Started when PlayWav has returned, which may be slightly after the device began to count its
    // rest. The 20 ms allowed on the lower bound below cover that.
    QElapsedTimer sinceClip;
    sinceClip.start();
    QVERIFY(rig.device->outputOpen());
    QTest::qWait(WavMediaDevice::kRestMs - 300);
    QVERIFY2(rig.device->outputOpen(), "closed before its rest");
    QCOMPARE(rig.control->closes.load(), 0);
    // The wait above ended 300 ms before the rest does, so this leaves about 700 ms beyond it for
    // the close to happen.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.device->outputOpen(), 1000);
    QVERIFY2(sinceClip.elapsed() >= WavMediaDevice::kRestMs - 20, qPrintable(QString::number(sinceClip.elapsed())));
    // Compared without waiting: the close must already be counted by the time outputOpen() says
    // false.
    QCOMPARE(rig.control->closes.load(), 1);

    PlayWav(*rig.device, QStringLiteral("b.wav"));
    // Also compared without waiting, so the reopening has to happen within PlayWav and not some
    // time after it.
    QCOMPARE(rig.control->opens.load(), 2);
    QTRY_VERIFY(heard(*rig.control, 2222));
}

void TestPlayback::blockedOpenHoldsTheCallerBriefly()
{
    Rig rig;
    for (const char* name : {"08h.wav", "10.wav", "05m.wav"})
        rig.work.writeFile(QString::fromLatin1(name), constantWav(3333, 97));
    rig.control->blockOpen = true;

    // One announcement: the first clip waits for the output, the others
    // give up at once.
    const qint64 firstMs = msToPlay(*rig.device, QStringLiteral("08h.wav"));
    // The limit of 30 ms is for both clips together. Were each of them to wait for the output
    // again, the caller would be held for kOpenWaitMs per clip.
    const qint64 restMs = msToPlay(*rig.device, QStringLiteral("10.wav")) + msToPlay(*rig.device, QStringLiteral("05m.wav"));
    QVERIFY2(firstMs >= WavMediaDevice::kOpenWaitMs - 10 && firstMs <= WavMediaDevice::kOpenWaitMs + 100,
             qPrintable(QString::number(firstMs)));
    QVERIFY2(restMs <= 30, qPrintable(QString::number(restMs)));
    // The three files share one value, so this covers them all. It has to stand before the output
    // is released, because the same value is expected afterwards.
    QVERIFY(!heard(*rig.control, 3333));

    // Once the sound system answers, the next announcement plays.
    rig.control->release();
    QTRY_VERIFY(rig.device->outputOpen());
    PlayWav(*rig.device, QStringLiteral("08h.wav"));
    QTRY_VERIFY(heard(*rig.control, 3333));
    // Still one: the open that was blocked is the one that finally succeeded, and neither the
    // clips that gave up nor the later announcement started another.
    QCOMPARE(rig.control->opens.load(), 1);
}

void TestPlayback::lostOutput_data()
{
    // The lost rows use 2900 ms, longer than their latest end of 2300 ms, so a clip that simply
    // played to its end cannot pass for one that was given up.
    QTest::addColumn<int>("clipMs");
    // Above 0 the output stops that long after the start, 0 means it takes nothing from the
    // beginning, and -1 means it does not stall.
    QTest::addColumn<int>("stallAfterMs");
    // 0 leaves the fake at its normal pace. The slow row uses 310 ms, which stays below the half
    // second of silence that would count as a stall.
    QTest::addColumn<int>("takeEveryMs");
    // The bounds allow 20 ms below the limit and 300 ms above it. For the stall after 130 ms that
    // is 610 to 930 ms, for the slow output 2680 to 3000 ms.
    QTest::addColumn<int>("earliestMs");
    QTest::addColumn<int>("latestMs");
    // Whether the output counts as lost afterwards. The slow one does not, so its row ends after
    // the time check.
    QTest::addColumn<bool>("lost");

    // A stalled output ends the clip half a second after its last take.
    QTest::addRow("an output that stops taking samples") << 2900 << 130 << 0 << 130 + 500 - 20 << 130 + 500 + 300 << true;
    // One that never took a sample may be a sink still waking up: it has
    // the longer start limit.
    QTest::addRow("an output that never takes a sample") << 2900 << 0 << 0 << 2000 - 20 << 2000 + 300 << true;
    // One that takes a little now and then is never silent for half a
    // second; the clip's length plus two seconds bounds it.
    QTest::addRow("an output that takes samples slowly") << 700 << -1 << 310 << 700 + 2000 - 20 << 700 + 2000 + 300 << false;
}

void TestPlayback::lostOutput()
{
    QFETCH(int, clipMs);
    QFETCH(int, stallAfterMs);
    QFETCH(int, takeEveryMs);
    QFETCH(int, earliestMs);
    QFETCH(int, latestMs);
    QFETCH(bool, lost);

    Rig rig;
    rig.work.writeFile(QStringLiteral("long.wav"), constantWav(4444, clipMs));
    rig.work.writeFile(QStringLiteral("next.wav"), constantWav(5555, 83));
    rig.control->takeEveryMs = takeEveryMs;
    if (stallAfterMs == 0)
        rig.control->taking = false;
    // Started before the clip is played, so the delay also covers the time the output takes to
    // open.
    std::thread staller;
    if (stallAfterMs > 0)
        staller = std::thread([&rig, stallAfterMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(stallAfterMs));
            rig.control->taking = false;
        });

    const qint64 playedMs = msToPlay(*rig.device, QStringLiteral("long.wav"));
    // Joined before the first check, because a failed check returns from the test, and destroying
    // a thread that is still joinable ends the whole program.
    if (staller.joinable())
        staller.join();
    QVERIFY2(playedMs >= earliestMs && playedMs <= latestMs, qPrintable(QString::number(playedMs)));
    if (!lost)
        return;

    // The rest of the announcement returns at once, without a new output.
    const qint64 nextMs = msToPlay(*rig.device, QStringLiteral("next.wav"));
    QVERIFY2(nextMs <= 30, qPrintable(QString::number(nextMs)));
    // Waited for, since the caller may get control back before the lost output has been closed.
    QTRY_COMPARE(rig.control->closes.load(), 1);
    QCOMPARE(rig.control->opens.load(), 1);

    // A later announcement opens the output afresh.
    rig.control->taking = true;
    // The quiet began with the loss, which is already some time ago, so waiting its full length
    // from here is certain to outlast it.
    QTest::qWait(WavMediaDevice::kQuietAfterLossMs);
    PlayWav(*rig.device, QStringLiteral("next.wav"));
    QCOMPARE(rig.control->opens.load(), 2);
    QTRY_VERIFY(heard(*rig.control, 5555));
}

void TestPlayback::serverThatGoesAwayIsOpenedAfresh_data()
{
    // Counted from just before the first clip starts, so 43 ms cuts the first clip and 150 ms the
    // second, which runs from 113 to 184 ms.
    QTest::addColumn<int>("goneAtMs");      // into the announcement; -1: while the output rests after it
    QTest::addColumn<int>("restarts");      // announcements cut in a row
    QTest::addColumn<bool>("backToBack");   // the announcements follow each other, as the alarm's do

    // Clips of 113, 71 and 97 ms: 150 ms falls in the second one.
    QTest::addRow("in the middle of a clip") << 150 << 1 << false;
    QTest::addRow("during the alarm") << 150 << 1 << true;
    QTest::addRow("while the output is open after speaking") << -1 << 1 << false;
    QTest::addRow("ten restarts in a row") << 43 << 10 << false;
}

// A sound server that goes away (killed, restarted) while the output is open
// ends the clip under way; the output is closed at once and the first
// announcement after the brief quiet that follows a loss opens a fresh
// stream and is heard in full.
void TestPlayback::serverThatGoesAwayIsOpenedAfresh()
{
    QFETCH(int, goneAtMs);
    QFETCH(int, restarts);
    QFETCH(bool, backToBack);

    Rig rig;
    const std::array<int, 3> clipMs{113, 71, 97};
    std::vector<QStringList> announcements;
    // Gives every clip of every announcement its own value: 1010 for the first of all, 3400 for
    // the third clip of the fortieth. The hundreds stay at or below 400, so the ranges of the
    // three clips never meet.
    const auto value = [](std::size_t announcement, std::size_t clip) {
        return std::int16_t(1000 * (clip + 1) + 10 * (announcement + 1));
    };
    // All files are written before anything is timed. Forty announcements are enough for ten
    // restarts and for the alarm, which goes through several while it waits out the quiet.
    for (std::size_t a = 0; a < 40; ++a) {
        QStringList paths;
        for (std::size_t c = 0; c < clipMs.size(); ++c) {
            paths << QStringLiteral("a%1-%2.wav").arg(a).arg(c);
            rig.work.writeFile(paths.back(), constantWav(value(a, c), clipMs[c]));
        }
        announcements.push_back(paths);
    }
    const auto count = [&rig](std::int16_t v) {
        const std::vector<std::int16_t> taken = rig.control->taken();
        return std::size_t(std::count(taken.begin(), taken.end(), v));
    };
    // Exact equality, so a missing sample fails and so does a repeated one. This works because
    // each announcement is spoken only once.
    const auto heardInFull = [&](std::size_t a) {
        for (std::size_t c = 0; c < clipMs.size(); ++c)
            if (count(value(a, c)) != std::size_t(FakeOutput::kRate * clipMs[c] / 1000))
                return false;
        return true;
    };
    const auto speak = [&](std::size_t a) {
        for (const QString& path : announcements[a])
            PlayWav(*rig.device, path);
    };

    // The next announcement not yet spoken. It only goes up, so after speak(next++) the one just
    // spoken is next - 1.
    std::size_t next = 0;
    for (int r = 0; r < restarts; ++r) {
        QElapsedTimer sinceLoss;
        if (goneAtMs >= 0) {
            std::thread server([&rig, goneAtMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(goneAtMs));
                rig.control->gone = true;
            });
            QElapsedTimer speaking;
            speaking.start();
            speak(next++);
            // Joined ahead of the checks, since a failed one would return with the thread still
            // running.
            server.join();
            // Starts slightly after the real loss, once the announcement has returned. Waits
            // reckoned from it therefore end late rather than early.
            sinceLoss.start();
            // The cut clip ends at once, and the rest of the announcement is
            // not held up by the lost output.
            QVERIFY2(speaking.elapsed() <= goneAtMs + 60, qPrintable(QString::number(speaking.elapsed())));
            // Makes sure the server really went away during the announcement, without which the
            // rest of the row would prove nothing.
            QVERIFY(!heardInFull(next - 1));
        } else {
            speak(next++);
            QTest::qWait(200);
            QVERIFY(heardInFull(next - 1));
            // The output must still be in its rest here, or there would be no open stream for the
            // server to take away.
            QVERIFY(rig.device->outputOpen());
            rig.control->gone = true;
            sinceLoss.start();
        }
        // Closed at once, not after its rest.
        QTRY_COMPARE_WITH_TIMEOUT(rig.control->closes.load(), r + 1, 300);

        if (backToBack) {
            // The alarm goes on speaking; what starts after the quiet is
            // heard in full.
            std::vector<std::pair<std::size_t, qint64>> started;
            // The quiet is followed by 700 ms more. An announcement that is heard takes 281 ms
            // plus the pause of 130 ms, so at least one should start after the quiet. The second
            // condition keeps one announcement back for the final check.
            while (sinceLoss.elapsed() < WavMediaDevice::kQuietAfterLossMs + 700 && next + 1 < announcements.size()) {
                // The time is noted before speaking, because it is the start that decides whether
                // an announcement fell into the quiet. Those that did may be silent and are not
                // checked.
                started.emplace_back(next, sinceLoss.elapsed());
                speak(next++);
                QTest::qWait(130);
            }
            QTest::qWait(50);
            bool anyHeard = false;
            for (const auto& [a, at] : started)
                if (at >= WavMediaDevice::kQuietAfterLossMs + 10) {
                    QVERIFY2(heardInFull(a), qPrintable(QStringLiteral("announcement %1 at %2 ms").arg(a).arg(at)));
                    anyHeard = true;
                }
            // Without this the loop would also pass if no announcement had started after the
            // quiet.
            QVERIFY(anyHeard);
        } else if (goneAtMs >= 0 && r + 1 < restarts) {
            // Waits only for what is left of the quiet, so that the next round's announcement
            // finds a fresh output to lose.
            QTest::qWait(WavMediaDevice::kQuietAfterLossMs + 10 - int(sinceLoss.elapsed()));
        }
    }
    // When the server went during the rest there is no such wait: the announcement that follows
    // the close directly must already be heard in full.
    if (goneAtMs >= 0 && !backToBack)
        QTest::qWait(WavMediaDevice::kQuietAfterLossMs + 10);
    speak(next++);
    QTest::qWait(50);
    QVERIFY2(heardInFull(next - 1), "the first announcement after the server is back");
    // At least the first open and one more for each restart, so 11 for ten restarts.
    QVERIFY(rig.control->opens.load() >= restarts + 1);
}

void TestPlayback::serverIsUsedWhereSdlLeavesTheChoice_data()
{
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<bool>("server");

    QTest::addRow("unset") << QByteArray() << true;
    QTest::addRow("the server's own driver") << QByteArray("pulseaudio") << true;
    // Expects letter case and surrounding blanks to make no difference to the driver's name.
    QTest::addRow("the same, as a user may spell it") << QByteArray(" PulseAudio ") << true;
    QTest::addRow("the disk driver of the tests") << QByteArray("disk") << false;
    QTest::addRow("the dummy driver of the tests") << QByteArray("dummy") << false;
    QTest::addRow("ALSA") << QByteArray("alsa") << false;
    QTest::addRow("SDL's own PipeWire driver") << QByteArray("pipewire") << false;
}

void TestPlayback::serverIsUsedWhereSdlLeavesTheChoice()
{
    QFETCH(QByteArray, driver);
    QFETCH(bool, server);
    // Asks only for the decision, by the driver's name, so no output and no sound server is
    // involved.
    QCOMPARE(SystemOutput::serverAllowed(driver), server);
}

void TestPlayback::stuckOutputDoesNotHoldTheEnd()
{
    Rig rig;
    rig.work.writeFile(QStringLiteral("clip.wav"), constantWav(6666, 57));
    PlayWav(*rig.device, QStringLiteral("clip.wav"));
    // Set only after the clip has played, since an output that takes nothing would have silenced
    // it. From here on the output neither takes samples nor finishes closing, and the device must
    // still end within its limit.
    rig.control->blockClose = true;
    rig.control->taking = false;

    QElapsedTimer ending;
    ending.start();
    rig.device.reset();
    const qint64 endMs = ending.elapsed();
    QVERIFY2(endMs <= WavMediaDevice::kLongestCloseMs + 300, qPrintable(QString::number(endMs)));
    QVERIFY(heard(*rig.control, 6666));
}

void TestPlayback::warmUpOpensAheadOfTheClips()
{
    Rig rig;
    rig.work.writeFile(QStringLiteral("08h.wav"), constantWav(1212, 119));
    rig.work.writeFile(QStringLiteral("15m.wav"), constantWav(2323, 67));

    // The missing file is deliberate: a clip that cannot be read must not keep the output from
    // opening for the others.
    rig.device->warmUp({QStringLiteral("08h.wav"), QStringLiteral("15m.wav"), QStringLiteral("missing.wav")});
    QTRY_VERIFY(rig.device->outputOpen());
    // No clip has been asked for yet, so what the output takes here is not a clip's sound. The
    // check for 1212 below confirms it.
    QTRY_VERIFY2(!rig.control->taken().empty(), "the warm output takes samples");
    QVERIFY(!heard(*rig.control, 1212));

    // Marked directly before the call, so the 30 ms allowed below cover the whole way from PlayWav
    // to the first sound in the output.
    rig.control->markTime();
    PlayWav(*rig.device, QStringLiteral("08h.wav"));
    const double firstSoundMs = rig.control->msToFirstSoundSinceMark();
    PlayWav(*rig.device, QStringLiteral("15m.wav"));
    QVERIFY2(firstSoundMs >= 0.0 && firstSoundMs <= 30.0, qPrintable(QString::number(firstSoundMs)));
    // Both clips used the output that the warm-up had opened.
    QCOMPARE(rig.control->opens.load(), 1);
    QTest::qWait(30);
    const std::vector<SampleRun> runs = runsOfSound(rig.control->taken());
    QCOMPARE(runs.size(), std::size_t(2));
    QCOMPARE(runs[0].length, std::size_t(FakeOutput::kRate * 119 / 1000));
    QCOMPARE(runs[1].length, std::size_t(FakeOutput::kRate * 67 / 1000));
}

void TestPlayback::warmUpThatFailsIsHandledAsAtOpen_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::addRow("an output that refuses") << true;
    QTest::addRow("an output that does not answer") << false;
}

void TestPlayback::warmUpThatFailsIsHandledAsAtOpen()
{
    QFETCH(bool, refuse);
    Rig rig;
    rig.work.writeFile(QStringLiteral("08h.wav"), constantWav(7777, 91));
    // Opposite flags, so that each row meets exactly one kind of failure.
    rig.control->refuse = refuse;
    rig.control->blockOpen = !refuse;

    rig.device->warmUp({QStringLiteral("08h.wav")});
    // The fake counts an open when it is asked for, so this is reached even in the row where the
    // open does not return.
    QTRY_COMPARE(rig.control->opens.load(), 1);
    // Gives the refusal time to reach the device before the flag is taken back below.
    QTest::qWait(20);
    if (refuse) {
        // Silence at the warm-up; the next OPEN tries again.
        rig.control->refuse = false;
        PlayWav(*rig.device, QStringLiteral("08h.wav"));
        // The refused warm-up is the first open, and the clip's own attempt is the second.
        QCOMPARE(rig.control->opens.load(), 2);
    } else {
        // The clip that finds the output not ready is silent, within the
        // bound; once it answers, the next one plays.
        const qint64 ms = msToPlay(*rig.device, QStringLiteral("08h.wav"));
        // Only the upper bound is checked here; blockedOpenHoldsTheCallerBriefly checks both.
        QVERIFY2(ms <= WavMediaDevice::kOpenWaitMs + 100, qPrintable(QString::number(ms)));
        QVERIFY(!heard(*rig.control, 7777));
        rig.control->release();
        QTRY_VERIFY(rig.device->outputOpen());
        PlayWav(*rig.device, QStringLiteral("08h.wav"));
    }
    QTRY_VERIFY(heard(*rig.control, 7777));
}

// Three clips meet a refusing output. Each tries to open it again, but only one warning may come
// of it, and that one has to carry the output's own reason.
void TestPlayback::failureToOpenIsReportedOnce()
{
    SpeechMessages messages;
    Rig rig;
    rig.work.writeFile(QStringLiteral("clip.wav"), constantWav(8888, 33));
    rig.control->refuse = true;

    for (int i = 0; i < 3; ++i)
        PlayWav(*rig.device, QStringLiteral("clip.wav"));

    QCOMPARE(rig.control->opens.load(), 3);
    const QStringList warnings = messages.of(QtWarningMsg);
    // Checked before warnings[0] is read, since a failure here leaves the test.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(QLatin1String("the fake output refuses")), qPrintable(warnings[0]));
}

void TestPlayback::refusedAndPlayedFilesAreTraced()
{
    SpeechMessages messages;
    Rig rig;
    rig.work.writeFile(QStringLiteral("good.wav"), constantWav(9999, 43));
    rig.work.writeFile(QStringLiteral("text.wav"), QByteArray("not a wave file at all\n"));

    PlayWav(*rig.device, QStringLiteral("good.wav"));
    for (int i = 0; i < 2; ++i) {
        PlayWav(*rig.device, QStringLiteral("text.wav"));
        PlayWav(*rig.device, QStringLiteral("gone.wav"));
    }

    // The first refusal of each file is a warning; those after it are
    // traced.
    const QString debug = messages.of(QtDebugMsg).join(QLatin1Char('\n'));
    QVERIFY2(debug.contains(QRegularExpression(QStringLiteral("played good\\.wav: opened in [0-9.]+ ms, played out [0-9.]+ ms"))),
             qPrintable(debug));
    QVERIFY2(debug.contains(QLatin1String("refused text.wav - not a RIFF WAVE file")), qPrintable(debug));
    QVERIFY2(debug.contains(QLatin1String("refused gone.wav - no such file")), qPrintable(debug));
    QCOMPARE(messages.of(QtWarningMsg).size(), 2);
}

void TestPlayback::aClipThatCannotBePlayedIsToldOnce_data()
{
    QTest::addColumn<QByteArray>("bytes"); // the clip's file; none when null
    QTest::addColumn<QString>("why");

    QTest::addRow("a clip that is not there") << QByteArray() << QStringLiteral("no such file");
    QTest::addRow("an empty file") << QByteArray("") << QStringLiteral("not a RIFF WAVE file");
    QTest::addRow("text under a clip's name") << QByteArray("05h\n") << QStringLiteral("not a RIFF WAVE file");
    QTest::addRow("a WAV without samples") << pcm16Wav({}, FakeOutput::kRate, FakeOutput::kChannels) << QStringLiteral("no sound");
}

// The clock passes over a clip of the voice it cannot play, and tells the
// user so once, as a warning that names the file and why; the clips around
// it play. Once it plays again, a later fault is told afresh.
void TestPlayback::aClipThatCannotBePlayedIsToldOnce()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);

    SpeechMessages messages;
    Rig rig;
    rig.work.writeFile(QStringLiteral("40.wav"), constantWav(4040, 47));
    if (!bytes.isNull())
        rig.work.writeFile(QStringLiteral("05h.wav"), bytes);

    for (int announcement = 0; announcement < 3; ++announcement) {
        PlayWav(*rig.device, QStringLiteral("05h.wav"));
        QVERIFY(!rig.device->whySilent().isEmpty());
        PlayWav(*rig.device, QStringLiteral("40.wav"));
        QCOMPARE(rig.device->whySilent(), QString());
    }
    QVERIFY(heard(*rig.control, 4040));
    QStringList warnings = messages.of(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(QLatin1String("05h.wav")) && warnings[0].contains(why, Qt::CaseInsensitive), qPrintable(warnings[0]));

    rig.work.writeFile(QStringLiteral("05h.wav"), constantWav(505, 31));
    PlayWav(*rig.device, QStringLiteral("05h.wav"));
    QCOMPARE(rig.device->whySilent(), QString());
    QFile::remove(rig.work.filePath(QStringLiteral("05h.wav")));
    PlayWav(*rig.device, QStringLiteral("05h.wav"));
    warnings = messages.of(QtWarningMsg);
    QCOMPARE(warnings.size(), 2);
    QVERIFY2(warnings[1].contains(QLatin1String("05h.wav")) && warnings[1].contains(QLatin1String("no such file")), qPrintable(warnings[1]));
}

void TestPlayback::warmedUpClipIsTakenOnlyAsPrepared_data()
{
    QTest::addColumn<QString>("asked");  // the path OPEN resolved
    QTest::addColumn<bool>("rewritten"); // the file changed after the warm-up
    QTest::addColumn<int>("rate");       // the output's rate at OPEN
    QTest::addColumn<bool>("taken");

    QTest::addRow("the clip as prepared") << "08h.wav" << false << FakeOutput::kRate << true;
    QTest::addRow("a clip rewritten since") << "08h.wav" << true << FakeOutput::kRate << false;
    QTest::addRow("an output at another rate") << "08h.wav" << false << FakeOutput::kRate * 2 << false;
    QTest::addRow("a clip not prepared") << "15m.wav" << false << FakeOutput::kRate << false;
    QTest::addRow("a clip that cannot be played") << "text.wav" << false << FakeOutput::kRate << false;
}

// A warm-up's clip stands in for opening the file only when it is what OPEN
// would open now: the same file, unchanged, in the output's format; and it
// is taken once.
void TestPlayback::warmedUpClipIsTakenOnlyAsPrepared()
{
    QFETCH(QString, asked);
    QFETCH(bool, rewritten);
    QFETCH(int, rate);
    QFETCH(bool, taken);

    WorkDir work;
    work.writeFile(QStringLiteral("08h.wav"), constantWav(808, 61));
    work.writeFile(QStringLiteral("15m.wav"), constantWav(1515, 61));
    work.writeFile(QStringLiteral("text.wav"), QByteArray("no wave\n"));
    const OutputFormat prepared{FakeOutput::kRate, FakeOutput::kChannels, 80};
    WarmUpCache cache;
    QCOMPARE(cache.prepare({QStringLiteral("08h.wav"), QStringLiteral("text.wav"), QStringLiteral("gone.wav")}, prepared), std::size_t(1));
    if (rewritten)
        work.writeFile(QStringLiteral("08h.wav"), constantWav(808, 97));

    const OutputFormat now{rate, FakeOutput::kChannels, 80};
    QCOMPARE(cache.take(asked, now) != nullptr, taken);
    QVERIFY(cache.take(asked, now) == nullptr);
}

// Guiless is enough: the waits need an event loop, but nothing here needs a window or a display.
QTEST_GUILESS_MAIN(TestPlayback)
#include "test_playback.moc"
