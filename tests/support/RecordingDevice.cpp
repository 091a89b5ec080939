/*
 * Keeps the calls a player makes as lists a test can read, and lets a clip's length pass on the
 * fake clock instead of in real time.
 */
#include "tests/support/RecordingDevice.h"

#include "tests/support/FakeClock.h"

void RecordingDevice::open()
{
    m_open = true;
}

void RecordingDevice::play()
{
    if (!m_open)
        return;
    played << m_fileName;
    // Runs before the clock moves, so the hook sees the clip's start time.
    if (m_onPlay)
        m_onPlay(m_fileName);
    if (m_clock)
        m_clock->advanceMs(m_clipMs);
    // One reading of the mode says playing, so PlayWav's wait is exercised.
    m_playing = true;
}

int RecordingDevice::mode()
{
    if (m_playing) {
        m_playing = false;
        return kModePlaying;
    }
    return 0;
}

void RecordingDevice::warmUp(const QStringList& paths)
{
    warmedUp << paths;
    if (m_clock)
        warmedUpAt << m_clock->now();
}
