#pragma once

#include "core/SpokenTime.h"

#include <atomic>

class Clock;
class QDateTime;
class MediaDevice;
class QPushButton;
class VoiceSelection;

// The spoken time: the Time button's operation and the two reading orders.
// The seven texts of SpokenTime keep the values of the last announcement.
class Announcer final : public SpokenTime {
public:
    Announcer(const Clock& clock, MediaDevice& mmctlWavFile, const VoiceSelection& voice, QPushButton* cmdNowTime);

    // Speaks the current hour and minute; returns when the last file has
    // stopped playing.
    void cmdNowTime_Click();
    void SpeakJapaneseOrder();
    void SpeakEnglishOrder();

    // True from the moment the Time button is hidden until it is shown
    // again; safe to read from any thread.
    [[nodiscard]] bool speaking() const { return m_speaking.load(); }

    // Asks the device to get ready the clips that an announcement at `at`
    // would play; the texts above keep their values.
    void warmUpFor(const QDateTime& at);

private:
    void speakIn(ReadingOrder order);

    const Clock& m_clock;
    MediaDevice& m_device;
    const VoiceSelection& m_voice;
    QPushButton* m_cmdNowTime;
    std::atomic<bool> m_speaking = false;
};
