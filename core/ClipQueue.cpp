/*
 * Passes 16-bit samples from a writer to an output through a ring guarded by one mutex. After
 * setFormat the writer goes through beginClip, write, endClip, wait and stopClip, while take moves
 * m_taken towards m_written on the output's side. The writer sleeps in wait on m_progressed, which
 * take signals when the clip has played out or the ring runs low. What is queued is the difference
 * of the two positions, so no separate fill count is kept.
 */
#include "core/ClipQueue.h"

#include <algorithm>
#include <cstring>

void ClipQueue::setFormat(int channels, std::size_t periodSamples, std::size_t capacitySamples, std::size_t leadSamples)
{
    // Allocated before the lock is taken. Two periods are the least: 1000 samples asked for with a
    // period of 1024 give 2048.
    std::vector<std::int16_t> ring(std::max(capacitySamples, 2 * periodSamples));
    const std::lock_guard lock(m_mutex);
    m_ring.swap(ring);
    m_channels = channels;
    m_lead = std::max(periodSamples, leadSamples);
    m_written = m_taken = m_clipStart = 0;
    m_inClip = m_clipEnded = false;
    m_lost = false;
    m_firstTake = {};
    // The old ring is freed on leaving, after the lock.
}

void ClipQueue::beginClip()
{
    const std::lock_guard lock(m_mutex);
    m_clipStart = m_written;
    m_inClip = true;
    m_clipEnded = false;
    // Restarts the stall clock; otherwise the idle time since the previous clip's last take would
    // count, and wait could return Stalled at once.
    m_lastTake = SteadyClock::now();
}

std::size_t ClipQueue::room() const
{
    const std::lock_guard lock(m_mutex);
    return m_ring.size() - static_cast<std::size_t>(m_written - m_taken);
}

std::size_t ClipQueue::capacity() const
{
    const std::lock_guard lock(m_mutex);
    return m_ring.size();
}

std::size_t ClipQueue::write(const std::int16_t* samples, std::size_t count)
{
    std::size_t n = 0;
    std::function<void()> listener;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_inClip || m_clipEnded || m_ring.empty())
            return 0;
        // Copied here and called after the lock is released: the mutex is not recursive, so a
        // listener calling take or pending under it would deadlock.
        listener = m_writeListener;
        const std::size_t size = m_ring.size();
        n = std::min(count, size - static_cast<std::size_t>(m_written - m_taken));
        std::size_t at = static_cast<std::size_t>(m_written % size);
        if (n == 0)
            return 0; // also spares memcpy an empty caller's null pointer
        // The copy is split where the ring ends: with size 8, at 6 and n 5, two samples go to 6
        // and 7, three to 0 to 2.
        const std::size_t first = std::min(n, size - at);
        std::memcpy(m_ring.data() + at, samples, first * sizeof(std::int16_t));
        std::memcpy(m_ring.data(), samples + first, (n - first) * sizeof(std::int16_t));
        m_written += n;
    }
    if (n > 0 && listener)
        listener();
    return n;
}

void ClipQueue::setWriteListener(std::function<void()> listener)
{
    std::function<void()> old;
    const std::lock_guard lock(m_mutex);
    // Declared before the lock, old destroys the former listener after unlocking.
    old.swap(m_writeListener);
    m_writeListener = std::move(listener);
}

std::size_t ClipQueue::pending() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(m_written - m_taken);
}

void ClipQueue::outputLost()
{
    {
        const std::lock_guard lock(m_mutex);
        m_lost = true;
    }
    m_progressed.notify_all();
}

void ClipQueue::endClip()
{
    const std::lock_guard lock(m_mutex);
    if (m_inClip)
        m_clipEnded = true;
}

void ClipQueue::stopClip()
{
    const std::lock_guard lock(m_mutex);
    // Drops what waits of this clip but keeps the tail of the one before: with taken 100, start
    // 150 and written 400, m_written goes back to 150.
    if (m_inClip && !playedOutLocked())
        m_written = std::max(m_taken, m_clipStart);
    m_inClip = false;
    m_clipEnded = false;
    m_lastActivity = SteadyClock::now();
}

bool ClipQueue::playedOut() const
{
    const std::lock_guard lock(m_mutex);
    return playedOutLocked();
}

bool ClipQueue::drained() const
{
    const std::lock_guard lock(m_mutex);
    return m_taken >= m_written;
}

bool ClipQueue::playedOutLocked() const
{
    // Counts this clip's samples alone: written 1000, start 700 and taken 600 leave 300, not 400.
    // A clip no longer than the lead has played out as soon as endClip is called.
    return !m_inClip || (m_clipEnded && m_written - std::max(m_taken, m_clipStart) <= m_lead);
}

// Less than half the ring is filled: the writer can top it up well before
// the output runs dry.
bool ClipQueue::lowLocked() const
{
    return m_inClip && !m_clipEnded && (m_written - m_taken) * 2 < m_ring.size();
}

ClipQueue::Progress ClipQueue::wait(SteadyClock::time_point deadline, bool wantData)
{
    std::unique_lock lock(m_mutex);
    m_writerWaiting = true;
    Progress progress = Progress::Deadline;
    for (;;) {
        if (m_lost && m_inClip) {
            progress = Progress::Lost;
            break;
        }
        if (playedOutLocked()) {
            progress = Progress::PlayedOut;
            break;
        }
        if (wantData && lowLocked()) {
            progress = Progress::NeedsData;
            break;
        }
        const SteadyClock::time_point now = SteadyClock::now();
        // Right after the first take the span is still zero, so kStartLimit applies; from 50 ms on
        // it is kStallLimit.
        const bool keepsPace = m_firstTake != SteadyClock::time_point{} && m_lastTake - m_firstTake >= kSteadyAfter;
        const SteadyClock::time_point stallAt = m_lastTake + (keepsPace ? kStallLimit : kStartLimit);
        if (now >= stallAt) {
            progress = Progress::Stalled;
            break;
        }
        if (now >= deadline)
            break;
        // An output that does not keep pace yet may start to at any take:
        // look again within the shorter limit.
        m_progressed.wait_until(lock, std::min({deadline, stallAt, now + kStallLimit}));
    }
    m_writerWaiting = false;
    return progress;
}

void ClipQueue::render(std::int16_t* out, std::size_t count)
{
    const std::size_t n = take(out, count);
    std::memset(out + n, 0, (count - n) * sizeof(std::int16_t));
}

std::size_t ClipQueue::take(std::int16_t* out, std::size_t count)
{
    bool wake = false;
    std::size_t n = 0;
    {
        const std::lock_guard lock(m_mutex);
        const std::size_t size = m_ring.size();
        if (size > 0) {
            n = std::min(count, static_cast<std::size_t>(m_written - m_taken));
            const std::size_t at = static_cast<std::size_t>(m_taken % size);
            const std::size_t first = std::min(n, size - at);
            if (n > 0) {
                std::memcpy(out, m_ring.data() + at, first * sizeof(std::int16_t));
                std::memcpy(out + first, m_ring.data(), (n - first) * sizeof(std::int16_t));
            }
            m_taken += n;
        }
        // Set even when there was nothing to take: a stall means that the output stopped calling,
        // not that the ring ran empty.
        m_lastTake = SteadyClock::now();
        if (m_firstTake == SteadyClock::time_point{})
            m_firstTake = m_lastTake;
        wake = m_writerWaiting && (playedOutLocked() || lowLocked());
    }
    if (wake)
        m_progressed.notify_all();
    return n;
}

ClipQueue::SteadyClock::time_point ClipQueue::restDue(SteadyClock::duration rest) const
{
    const std::lock_guard lock(m_mutex);
    return m_inClip ? SteadyClock::time_point::max() : m_lastActivity + rest;
}

void ClipQueue::keepAwake(SteadyClock::time_point until)
{
    const std::lock_guard lock(m_mutex);
    // A time earlier than the one held changes nothing.
    m_lastActivity = std::max(m_lastActivity, until);
}
