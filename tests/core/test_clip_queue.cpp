/*
 * Checks a queue that passes written clip samples to an audio output: when a clip counts as played
 * out, what stopping it removes, and which ending a waiting writer is told. Some tests write and
 * take on one thread, so that each count is exact. Others let a second thread take samples in real
 * time while the test thread plays a clip, and check the ending and how long it took, with some
 * margin for late wake-ups. A queue gets its format before a clip or a sink uses it. Written
 * samples are not zero, which tells them from padding.
 */
#include "core/ClipPlayer.h"
#include "core/ClipQueue.h"

#include "tests/support/SampleRuns.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using SteadyClock = ClipQueue::SteadyClock;
using Ms = std::chrono::milliseconds;

// The tests' sinks take mono samples at this rate.
constexpr int kRate = 8000;

// A sink that takes one period of samples from the queue every period of
// real time, as an output stream's thread does, and keeps all it took.
class PacedSink final {
public:
    // Starts nothing yet. The queue is held by reference, so it must be declared before the sink
    // and outlive it.
    PacedSink(ClipQueue& queue, std::size_t periodSamples, Ms period)
        : m_queue(queue)
        , m_periodSamples(periodSamples)
        , m_period(period)
    {
    }
    // A failed check returns from a test early. Without the join, the thread would go on using
    // members that are gone, and destroying a running std::thread ends the program.
    ~PacedSink() { stop(); }

    void start()
    {
        // To be called once per sink: assigning a new thread over one not yet joined ends the
        // program.
        m_thread = std::thread([this] {
            std::vector<std::int16_t> buffer(m_periodSamples);
            auto next = SteadyClock::now();
            while (!m_stop) {
                if (m_taking) {
                    // Fills the whole buffer, with zeros where no sound waits, so a pause in the
                    // sound is kept in m_taken as well.
                    m_queue.render(buffer.data(), buffer.size());
                    m_taken.insert(m_taken.end(), buffer.begin(), buffer.end());
                }
                // Steps from the planned time and not from the time the work was done, so late
                // wake-ups do not add up and a delayed sink catches up. A stalled sink goes on
                // looping in small steps so that it still sees m_stop; without them it would spin.
                next += m_taking ? m_period : m_slowPeriod.load();
                std::this_thread::sleep_until(next);
            }
        });
    }
    // May be called twice, as a test and then the destructor do, because a joined thread is no
    // longer joinable. It waits for the current sleep to end, which can take a whole period.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Takes nothing from now on, as a server that stopped answering.
    void stall() { m_taking = false; m_slowPeriod = Ms(5); }
    // To be read only after stop(). The sink's thread appends without a lock, and the join makes
    // its samples visible here.
    [[nodiscard]] const std::vector<std::int16_t>& taken() const { return m_taken; }

private:
    ClipQueue& m_queue;
    std::size_t m_periodSamples;
    Ms m_period;
    // Set by other threads while the sink's thread runs, hence atomic. Nothing sets it back, so a
    // stopped sink cannot be started again and a test makes a new one.
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_taking = true;
    std::atomic<Ms> m_slowPeriod = Ms(0);
    std::thread m_thread;
    std::vector<std::int16_t> m_taken;
};

// Plays one clip of `count` samples of `value` at kRate through the
// clock's player, and returns how it ended.
ClipQueue::Progress playClip(ClipQueue& queue, std::int16_t value, std::size_t count)
{
    // Declared before the player, and so still there when the player is destroyed, since the
    // source refers to it.
    std::size_t read = 0;
    ClipPlayer player(queue);
    // May be called any number of times. For a clip of 317 samples, a call that asks for 512 gets
    // 317, and each later call gets 0.
    player.begin([&](std::int16_t* out, std::size_t asked) {
        const std::size_t n = std::min(asked, count - read);
        std::fill_n(out, n, value);
        read += n;
        return n;
    }, std::chrono::duration<double>(double(count) / kRate));
    // Blocks until the clip is played out or the wait is given up, so whatever is to disturb the
    // sink has to come from another thread.
    const ClipQueue::Progress progress = player.playOut();
    player.stop();
    return progress;
}

} // namespace

// Qt Test runs each private slot as a test, and once per row if a slot of the same name with _data
// added exists.
class TestClipQueue : public QObject {
    Q_OBJECT

private slots:
    void playedOutOnceTheLeadIsLeft_data();
    void playedOutOnceTheLeadIsLeft();
    void ringKeepsOrderAcrossItsEnd();
    void stopTakesAnUnplayedClipOff_data();
    void stopTakesAnUnplayedClipOff();
    void restComesOnlyAfterTheRestTime();
    void noSilenceBetweenClips_data();
    void noSilenceBetweenClips();
    void stalledSinkEndsTheWait();
    void slowStartingSinkIsNotTakenAsStalled_data();
    void slowStartingSinkIsNotTakenAsStalled();
    void deadlineEndsTheWaitOfASlowSink();
    void takeHandsOverOnlyRealSamples_data();
    void takeHandsOverOnlyRealSamples();
    void writesAreAnnouncedToAListener();
    void lostOutputEndsTheWaitAtOnce();
};

void TestClipQueue::playedOutOnceTheLeadIsLeft_data()
{
    QTest::addColumn<int>("clipSamples");
    QTest::addColumn<int>("periodSamples");
    QTest::addColumn<int>("leadSamples"); // 0: none given
    // The larger of period and lead. A lead of 250 over a period of 96 gives 250, while a lead of
    // 20 over a period of 37 gives 37.
    QTest::addColumn<int>("playedOutWithLeft");

    QTest::addRow("a clip of many periods and a bit") << 1013 << 96 << 0 << 96;
    QTest::addRow("a clip one sample longer than a period") << 97 << 96 << 0 << 96;
    QTest::addRow("a clip of exactly one period") << 96 << 96 << 0 << 96;
    QTest::addRow("a clip shorter than a period") << 11 << 96 << 0 << 96;
    QTest::addRow("odd periods") << 777 << 37 << 0 << 37;
    QTest::addRow("a lead of two periods and a bit") << 1013 << 96 << 250 << 250;
    QTest::addRow("a clip shorter than its lead") << 200 << 96 << 250 << 250;
    QTest::addRow("a lead shorter than a period is one period") << 777 << 37 << 20 << 37;
}

void TestClipQueue::playedOutOnceTheLeadIsLeft()
{
    QFETCH(int, clipSamples);
    QFETCH(int, periodSamples);
    QFETCH(int, leadSamples);
    QFETCH(int, playedOutWithLeft);

    ClipQueue queue;
    queue.setFormat(1, std::size_t(periodSamples), 4096, std::size_t(leadSamples));
    // A queue that has had no clip has nothing left to wait for.
    QVERIFY(queue.playedOut());

    const std::vector<std::int16_t> clip(std::size_t(clipSamples), 5);
    queue.beginClip();
    QCOMPARE(queue.write(clip.data(), clip.size()), clip.size());
    // More samples may follow until endClip(), so a long clip must not count as played out here.
    // For a clip that is no longer than the limit, such as 11 samples against 96, either answer is
    // accepted.
    QVERIFY2(!queue.playedOut() || clipSamples <= playedOutWithLeft, "played out before its end was written");
    queue.endClip();

    std::vector<std::int16_t> out(static_cast<std::size_t>(periodSamples));
    int left = clipSamples;
    while (left > 0) {
        // With 97 samples and a period of 96, 97 are left at first and the clip is not played out;
        // one render later 1 is left and it is. With a lead of 250, 1013 samples come down to 341,
        // not yet played out, and then to 245, which is.
        QCOMPARE(queue.playedOut(), left <= playedOutWithLeft);
        queue.render(out.data(), out.size());
        // Falls below zero if the last period is partly padding, which ends the loop too.
        left -= periodSamples;
    }
    QVERIFY(queue.playedOut());
    QVERIFY(queue.drained());
    // What is past the clip's end is silence.
    QCOMPARE(out.back(), std::int16_t(clipSamples % periodSamples == 0 ? 5 : 0));
}

void TestClipQueue::ringKeepsOrderAcrossItsEnd()
{
    ClipQueue queue;
    // 37 does not divide 100, so the pieces cross the end of the ring at changing places.
    queue.setFormat(1, 16, 100);
    queue.beginClip();
    std::vector<std::int16_t> taken;
    std::int16_t next = 1;
    std::vector<std::int16_t> out(37);
    while (next < 1000) {
        std::vector<std::int16_t> piece;
        // room() stays the same while the piece is built, because nothing writes or takes in
        // between. The first piece fills the ring with 1 to 100, and each later one replaces the
        // 37 samples just taken.
        for (std::size_t i = 0; i < queue.room(); ++i)
            piece.push_back(next++);
        QCOMPARE(queue.write(piece.data(), piece.size()), piece.size());
        QCOMPARE(queue.room(), std::size_t(0));
        queue.render(out.data(), out.size());
        taken.insert(taken.end(), out.begin(), out.end());
    }
    // The ring is full before each render, so no padding gets in, and the sample at position i
    // must be i + 1.
    for (std::size_t i = 0; i < taken.size(); ++i)
        QCOMPARE(taken[i], std::int16_t(i + 1));
}

void TestClipQueue::stopTakesAnUnplayedClipOff_data()
{
    QTest::addColumn<int>("rendersBeforeStop");
    QTest::addColumn<int>("heard");

    // 250 samples in periods of 40: played out once 40 or fewer are left.
    QTest::addRow("stopped before it started") << 0 << 0;
    QTest::addRow("stopped halfway") << 3 << 120;
    // Five periods take 200 and leave 50, more than a period, so the rest is dropped.
    QTest::addRow("stopped with more than a period left") << 5 << 200;
    // Six periods take 240 and leave 10. The clip already counts as played out, so stopping leaves
    // those 10 to be heard.
    QTest::addRow("stopped once played out, the tail plays on") << 6 << 250;
}

void TestClipQueue::stopTakesAnUnplayedClipOff()
{
    QFETCH(int, rendersBeforeStop);
    QFETCH(int, heard);

    ClipQueue queue;
    queue.setFormat(1, 40, 1000);
    const std::vector<std::int16_t> clip(250, 9);
    queue.beginClip();
    QCOMPARE(queue.write(clip.data(), clip.size()), clip.size());
    queue.endClip();
    std::vector<std::int16_t> out(40);
    int sound = 0;
    // Counts samples other than zero, so padding does not pass as sound.
    const auto render = [&] {
        queue.render(out.data(), out.size());
        for (const std::int16_t s : out)
            sound += s != 0;
    };
    for (int i = 0; i < rendersBeforeStop; ++i)
        render();
    queue.stopClip();
    // Ten periods are 400 samples, more than the whole clip, so anything left in the ring would be
    // counted.
    for (int i = 0; i < 10; ++i)
        render();
    QCOMPARE(sound, heard);
    QVERIFY(queue.drained());
}

void TestClipQueue::restComesOnlyAfterTheRestTime()
{
    constexpr auto kRest = Ms(1300);
    ClipQueue queue;
    queue.setFormat(2, 20, 400);
    queue.beginClip();
    // An hour ahead is far beyond the rest time, so only the open clip can be what prevents the
    // rest.
    QVERIFY2(!queue.mayRest(SteadyClock::now() + std::chrono::hours(1), kRest), "rests while a clip is open");
    // The rest counts from a moment within stopClip(), which the test can only bracket. Too early
    // is measured from before and late enough from after, so both checks hold wherever that moment
    // falls.
    const auto before = SteadyClock::now();
    queue.stopClip();
    const auto after = SteadyClock::now();
    QVERIFY(!queue.mayRest(before + kRest - Ms(1), kRest));
    QVERIFY(queue.mayRest(after + kRest, kRest));

    // Kept awake until later: the rest counts from then.
    const auto awakeUntil = after + Ms(2900);
    queue.keepAwake(awakeUntil);
    QVERIFY(!queue.mayRest(awakeUntil + kRest - Ms(1), kRest));
    QVERIFY(queue.mayRest(awakeUntil + kRest, kRest));
    // An earlier time does not shorten it.
    queue.keepAwake(after);
    QVERIFY(!queue.mayRest(awakeUntil + kRest - Ms(1), kRest));
}

void TestClipQueue::noSilenceBetweenClips_data()
{
    QTest::addColumn<std::vector<int>>("clipMs");

    // No length is a multiple of the sink's period (7 ms) or of any of the
    // device's periods.
    QTest::addRow("three clips of odd lengths") << std::vector<int>{173, 61, 259};
    // 3 ms are 24 samples, less than half of the sink's period of 56, so one period can hold parts
    // of three clips.
    QTest::addRow("a clip shorter than a period between longer ones") << std::vector<int>{117, 3, 89};
    QTest::addRow("a clip longer than the ring") << std::vector<int>{1231, 43};
}

void TestClipQueue::noSilenceBetweenClips()
{
    QFETCH(std::vector<int>, clipMs);
    constexpr int kPeriodMs = 7;
    constexpr std::size_t kPeriod = kRate * kPeriodMs / 1000;

    // Sized as a player sizes it, lead and all.
    ClipQueue queue;
    PlayerStream::fitQueue(queue, OutputFormat{kRate, 1, kPeriod});
    PacedSink sink(queue, kPeriod, Ms(kPeriodMs));
    sink.start();
    // Lets the sink take some empty periods first, so the first clip meets an output that is
    // already running.
    std::this_thread::sleep_for(Ms(23));
    std::int16_t value = 100;
    std::vector<SampleRun> expected;
    for (const int ms : clipMs) {
        const std::size_t samples = std::size_t(kRate) * std::size_t(ms) / 1000;
        expected.push_back({value, samples});
        QCOMPARE(playClip(queue, value, samples), ClipQueue::Progress::PlayedOut);
        // A value of its own for each clip lets the runs show where one clip ends and the next
        // begins.
        value = std::int16_t(value + 100);
    }
    // The last clip is reported as played out while its tail still waits in the ring; this gives
    // the sink time to take it.
    std::this_thread::sleep_for(Ms(5 * kPeriodMs));
    sink.stop();

    const std::vector<SampleRun> runs = runsOfSound(sink.taken());
    QCOMPARE(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        QCOMPARE(runs[i].value, expected[i].value);
        QCOMPARE(runs[i].length, expected[i].length);
    }
}

void TestClipQueue::stalledSinkEndsTheWait()
{
    ClipQueue queue;
    queue.setFormat(1, 80, 4000);
    PacedSink sink(queue, 80, Ms(10));
    sink.start();
    // The test's own thread is blocked in playClip(), so the stall has to come from a second one.
    std::thread staller([&sink] {
        std::this_thread::sleep_for(Ms(130));
        sink.stall();
    });
    const auto started = SteadyClock::now();
    // Three seconds of sound, so that neither its end nor its deadline comes before the stall is
    // noticed.
    const ClipQueue::Progress progress = playClip(queue, 7, 3 * 8000);
    const auto waitedMs = std::chrono::duration_cast<Ms>(SteadyClock::now() - started).count();
    // Both threads are finished before the first check, since a failed check returns and must not
    // leave a running thread behind.
    staller.join();
    sink.stop();

    // The last period may have been taken up to 10 ms before the stall, so the wait may end a
    // little before 630 ms.
    QCOMPARE(progress, ClipQueue::Progress::Stalled);
    // Stalled at 130 ms: the wait ends half a second later.
    QVERIFY2(waitedMs >= 130 + 500 - 15 && waitedMs <= 130 + 500 + 250, qPrintable(QString::number(waitedMs)));
}

void TestClipQueue::slowStartingSinkIsNotTakenAsStalled_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<bool>("stalled");

    // A sink takes its first period at once, then nothing until it has
    // woken: within the start limit the clip plays whole, late.
    QTest::addRow("a sink that wakes after 1.3 s") << 1300 << false;
    // Past the start limit it is as lost as one that stopped answering.
    QTest::addRow("a sink that never wakes") << 4700 << true;
}

void TestClipQueue::slowStartingSinkIsNotTakenAsStalled()
{
    QFETCH(int, pauseMs);
    QFETCH(bool, stalled);

    ClipQueue queue;
    queue.setFormat(1, 80, 4000);
    std::atomic<bool> stop = false;
    std::vector<std::int16_t> taken;
    std::thread sink([&] {
        std::vector<std::int16_t> buffer(80);
        // Makes the output look started. This period is not kept in taken, which the count at the
        // end allows for.
        queue.render(buffer.data(), buffer.size());
        const auto woken = SteadyClock::now() + Ms(pauseMs);
        // Sleeps in short steps so that stop can cut the pause off; otherwise the join would last
        // the full 4.7 s.
        while (!stop && SteadyClock::now() < woken)
            std::this_thread::sleep_for(Ms(5));
        for (auto next = SteadyClock::now(); !stop; next += Ms(10)) {
            queue.render(buffer.data(), buffer.size());
            taken.insert(taken.end(), buffer.begin(), buffer.end());
            std::this_thread::sleep_until(next);
        }
    });
    const auto started = SteadyClock::now();
    // Half a second of sound: its deadline, half a second past the start
    // limit, does not end it first.
    const ClipQueue::Progress progress = playClip(queue, 7, 4000);
    const auto waitedMs = std::chrono::duration_cast<Ms>(SteadyClock::now() - started).count();
    stop = true;
    sink.join();

    if (stalled) {
        QCOMPARE(progress, ClipQueue::Progress::Stalled);
        // The start limit is 2000 ms, so the wait ends long before the sink would wake.
        QVERIFY2(waitedMs >= 2000 - 15 && waitedMs <= 2000 + 250, qPrintable(QString::number(waitedMs)));
    } else {
        QCOMPARE(progress, ClipQueue::Progress::PlayedOut);
        // Two periods may be missing from the 4000 samples: the one taken before the pause, and
        // the last one, which may still wait when the clip counts as played out.
        QVERIFY2(std::count(taken.begin(), taken.end(), 7) >= 4000 - 80 - 80, qPrintable(QString::number(waitedMs)));
    }
}

void TestClipQueue::deadlineEndsTheWaitOfASlowSink()
{
    ClipQueue queue;
    queue.setFormat(1, 80, 4000);
    // Takes a period every 310 ms: never silent for half a second, never
    // done with a clip of a second.
    PacedSink sink(queue, 80, Ms(310));
    sink.start();
    const auto started = SteadyClock::now();
    // The clip's 8000 samples last 1000 ms, and the player waits 2000 ms beyond a clip's length.
    // By then a sink this slow has taken about ten periods, some 800 samples.
    const auto deadline = started + Ms(1000 + 2000);
    const ClipQueue::Progress progress = playClip(queue, 7, 8000);
    const auto now = SteadyClock::now();
    sink.stop();

    QCOMPARE(progress, ClipQueue::Progress::Deadline);
    // started is read before playClip() begins, so the player's own deadline cannot lie before
    // this one.
    QVERIFY(now >= deadline);
    QVERIFY2(now <= deadline + Ms(250), qPrintable(QString::number(std::chrono::duration_cast<Ms>(now - deadline).count())));
}

void TestClipQueue::takeHandsOverOnlyRealSamples_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("asked");

    QTest::addRow("less waits than is asked") << 37 << 100;
    QTest::addRow("more waits than is asked") << 131 << 53;
    QTest::addRow("nothing waits") << 0 << 64;
}

// An output fed only real samples is handed what waits, never padding, and
// what it was not handed stays for the next take.
void TestClipQueue::takeHandsOverOnlyRealSamples()
{
    QFETCH(int, written);
    QFETCH(int, asked);
    ClipQueue queue;
    queue.setFormat(1, 16, 400);
    queue.beginClip();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(written));
    for (int i = 0; i < written; ++i)
        samples[std::size_t(i)] = std::int16_t(i + 1);
    QCOMPARE(queue.write(samples.data(), samples.size()), samples.size());
    QCOMPARE(queue.pending(), std::size_t(written));

    // Filled with a value that is not among those written, so a stray write beyond the samples
    // handed over would show.
    std::vector<std::int16_t> out(std::size_t(asked), std::int16_t(-5));
    const std::size_t taken = queue.take(out.data(), out.size());
    QCOMPARE(taken, std::size_t(std::min(written, asked)));
    for (std::size_t i = 0; i < taken; ++i)
        QCOMPARE(out[i], std::int16_t(i + 1));
    // Beyond what it took, the buffer is untouched.
    for (std::size_t i = taken; i < out.size(); ++i)
        QCOMPARE(out[i], std::int16_t(-5));
    QCOMPARE(queue.pending(), std::size_t(written) - taken);
    // With 131 written and 53 asked for, 78 stay behind and the next sample must be 54: nothing is
    // lost or repeated between two takes.
    if (queue.pending() > 0) {
        std::int16_t next = 0;
        QCOMPARE(queue.take(&next, 1), std::size_t(1));
        QCOMPARE(next, std::int16_t(taken + 1));
    }
}

void TestClipQueue::writesAreAnnouncedToAListener()
{
    ClipQueue queue;
    queue.setFormat(1, 16, 64);
    std::vector<std::size_t> pendingAtCall;
    // Notes how much waits at the time of the call, which shows that the samples are already in
    // the ring when the listener hears of them.
    queue.setWriteListener([&] { pendingAtCall.push_back(queue.pending()); });
    const std::vector<std::int16_t> samples(100, 3);
    queue.beginClip();
    QCOMPARE(queue.write(samples.data(), 41), std::size_t(41));
    // A full ring takes nothing, and nothing is announced.
    QCOMPARE(queue.write(samples.data(), 100), std::size_t(23));
    QCOMPARE(queue.write(samples.data(), 100), std::size_t(0));
    // The ring holds 64: the first write brings 41, and the second finds room for only 23 of its
    // 100.
    QCOMPARE(pendingAtCall, (std::vector<std::size_t>{41, 64}));

    // An empty function takes the listener off, so the later write of 7 samples leaves the count
    // of calls at two.
    queue.setWriteListener({});
    std::vector<std::int16_t> out(64);
    // Only makes room for the next write, so the number taken does not matter.
    static_cast<void>(queue.take(out.data(), out.size()));
    QCOMPARE(queue.write(samples.data(), 7), std::size_t(7));
    QCOMPARE(pendingAtCall.size(), std::size_t(2));
}

// An output that says it has gone ends the writer's wait at once, long
// before a stall would; a new format (a fresh output) clears it.
void TestClipQueue::lostOutputEndsTheWaitAtOnce()
{
    ClipQueue queue;
    queue.setFormat(1, 80, 4000);
    PacedSink sink(queue, 80, Ms(10));
    sink.start();
    std::thread gone([&queue] {
        std::this_thread::sleep_for(Ms(130));
        queue.outputLost();
    });
    const auto started = SteadyClock::now();
    // Three seconds of sound keep the clip from ending before the output is reported lost at 130
    // ms.
    const ClipQueue::Progress progress = playClip(queue, 9, 8000 * 3);
    const auto ms = std::chrono::duration_cast<Ms>(SteadyClock::now() - started).count();
    gone.join();
    sink.stop();
    QCOMPARE(progress, ClipQueue::Progress::Lost);
    // The sink goes on taking, so no stall is under way; even one that began at 130 ms would end
    // the wait only after 630 ms.
    QVERIFY2(ms >= 125 && ms <= 130 + 60, qPrintable(QString::number(ms)));

    // Lost is for the output that said so; the next one starts clean.
    queue.setFormat(1, 80, 4000);
    // The first sink is stopped by now, so one thread at a time takes from the queue.
    PacedSink fresh(queue, 80, Ms(10));
    fresh.start();
    QCOMPARE(playClip(queue, 4, 317), ClipQueue::Progress::PlayedOut);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestClipQueue)
#include "test_clip_queue.moc"
