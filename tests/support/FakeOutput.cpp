/*
 * Stands in for a sound card with a thread that open starts after handing the fixed format to
 * ready, and that close or the destructor stops and joins. Each turn the thread reads the atomic
 * switches of the shared Control and, while taking, renders one period from the queue and appends
 * it to samples. Samples and times pass to the test's thread under the Control's mutex.
 */
#include "tests/support/FakeOutput.h"

#include "core/ClipQueue.h"

#include <QString>

#include <algorithm>

using SteadyClock = std::chrono::steady_clock;

void FakeOutput::Control::release()
{
    const std::lock_guard lock(mutex);
    isReleased = true;
    released.notify_all();
}

std::vector<std::int16_t> FakeOutput::Control::taken() const
{
    const std::lock_guard lock(mutex);
    return samples;
}

void FakeOutput::Control::markTime()
{
    const std::lock_guard lock(mutex);
    mark = SteadyClock::now();
    firstSound = {};
}

double FakeOutput::Control::msToFirstSoundSinceMark() const
{
    const std::lock_guard lock(mutex);
    // The default time point means no sound has been taken since the mark, which -1.0 tells apart
    // from a real delay.
    if (firstSound == SteadyClock::time_point{})
        return -1.0;
    return std::chrono::duration<double, std::milli>(firstSound - mark).count();
}

FakeOutput::~FakeOutput()
{
    // Joins here too, since destroying a joinable std::thread ends the program; this way out
    // counts no close and never blocks on release.
    m_stop = true;
    if (m_pump.joinable())
        m_pump.join();
}

void FakeOutput::waitForRelease()
{
    std::unique_lock lock(m_control->mutex);
    // Nothing sets isReleased back, so one release also lets later blocked opens and closes
    // through.
    m_control->released.wait(lock, [this] { return m_control->isReleased; });
}

bool FakeOutput::open(const OutputFormat&, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
                      QString& error)
{
    ++m_control->opens;
    if (m_control->blockOpen)
        waitForRelease();
    if (m_control->refuse) {
        error = QStringLiteral("the fake output refuses");
        return false;
    }
    ready(OutputFormat{kRate, kChannels, kPeriodFrames});
    m_stop = false;
    m_control->gone = false;
    // An earlier pump must be joined by close before this, as assigning to a joinable std::thread
    // ends the program. The queue is held by reference and must outlive the thread.
    m_pump = std::thread([this, &queue] {
        std::vector<std::int16_t> buffer(std::size_t(kPeriodFrames * kChannels));
        auto next = SteadyClock::now();
        bool reported = false;
        while (!m_stop) {
            if (m_control->gone) {
                if (!reported)
                    reportLost(QStringLiteral("the fake server went away"));
                reported = true;
                queue.render(buffer.data(), buffer.size());
            } else if (m_control->taking) {
                queue.render(buffer.data(), buffer.size());
                const std::lock_guard lock(m_control->mutex);
                if (m_control->firstSound == SteadyClock::time_point{}
                    && std::any_of(buffer.begin(), buffer.end(), [](std::int16_t s) { return s != 0; }))
                    m_control->firstSound = SteadyClock::now();
                m_control->samples.insert(m_control->samples.end(), buffer.begin(), buffer.end());
            }
            const int every = m_control->takeEveryMs;
            // Adding to the last due time rather than to now keeps one late turn from shifting the
            // later ones. By default a turn is 56 * 1000000 / 8000 = 7000 microseconds.
            next += std::chrono::microseconds(every > 0 ? every * 1000 : kPeriodFrames * 1000000 / kRate);
            // Wakes now and then to notice a close.
            while (!m_stop && SteadyClock::now() < next)
                std::this_thread::sleep_until(std::min(next, SteadyClock::now() + std::chrono::milliseconds(20)));
        }
    });
    return true;
}

void FakeOutput::close()
{
    if (!m_pump.joinable())
        return;
    ++m_control->closes;
    if (m_control->blockClose)
        waitForRelease();
    m_stop = true;
    m_pump.join();
}
