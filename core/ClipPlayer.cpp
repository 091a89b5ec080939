/*
 * Feeds a clip queue from one source at a time. begin sets the deadline and fills the ring; after
 * that step must be called repeatedly, as playOut does, to keep it filled. m_ended links them:
 * once the source gives nothing, reading stops and the wait is told so.
 */
#include "core/ClipPlayer.h"

#include <algorithm>
#include <thread>

void PlayerStream::fitQueue(ClipQueue& queue, const OutputFormat& granted)
{
    // The queue counts samples, not frames: 48000 Hz, two channels and 480 frames give a period of
    // 960, a ring of 48000 and a lead of 2880.
    const auto channels = static_cast<std::size_t>(granted.channels);
    const std::size_t period = granted.periodFrames * channels;
    queue.setFormat(granted.channels, period, static_cast<std::size_t>(granted.rate) * kRingMs / 1000 * channels,
                    period + static_cast<std::size_t>(granted.rate) * kLeadMs / 1000 * channels);
}

ClipPlayer::ClipPlayer(ClipQueue& queue)
    : m_queue(queue)
{
}

void ClipPlayer::begin(Source source, std::chrono::duration<double> length)
{
    m_source = std::move(source);
    m_ended = false;
    m_queue.beginClip();
    m_deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(length) + kLongestOverrun;
    topUp();
}

void ClipPlayer::topUp()
{
    // Reads come in steps of a useful size; a small ring takes smaller ones.
    const std::size_t least = std::min(kStepSamples, m_queue.capacity() / 2) / 4;
    while (!m_ended) {
        const std::size_t room = m_queue.room();
        // A 48000-sample ring makes least 2048; below 8 samples least is 0, so the test for no
        // room is still needed.
        if (room == 0 || room < least)
            return;
        const std::size_t n = m_source(m_scratch.data(), std::min(room, m_scratch.size()));
        if (n == 0) {
            m_ended = true;
            m_queue.endClip();
            return;
        }
        static_cast<void>(m_queue.write(m_scratch.data(), n));
    }
}

ClipQueue::Progress ClipPlayer::step()
{
    topUp();
    const ClipQueue::Progress progress = m_queue.wait(m_deadline, !m_ended);
    if (progress == ClipQueue::Progress::NeedsData)
        topUp();
    return progress;
}

ClipQueue::Progress ClipPlayer::playOut()
{
    ClipQueue::Progress progress = ClipQueue::Progress::NeedsData;
    while ((progress = step()) == ClipQueue::Progress::NeedsData) {
    }
    return progress;
}

void ClipPlayer::stop()
{
    m_queue.stopClip();
    m_source = nullptr;
    // Keeps a later topUp from calling the source just emptied, which would throw.
    m_ended = true;
}

void ClipPlayer::drain(const ClipQueue& queue, const std::function<bool()>& givenUp)
{
    const auto until = SteadyClock::now() + kLongestDrain;
    // An empty givenUp is never called; the queue is polled every 5 ms.
    while (!queue.drained() && !(givenUp && givenUp()) && SteadyClock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(PlayerStream::kPeriodMs / 2));
}
