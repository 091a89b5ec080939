#pragma once

#include "core/SpokenTime.h"

#include <QObject>

#include <atomic>
#include <memory>

class ChimeFile;
class Clock;
class QDateTime;
class MediaDevice;
class VoiceSelection;

// The spoken time: the Time button's operation and the two reading orders.
// The seven texts of SpokenTime keep the values of the last announcement.
// It holds no control: it tells the window that it begins speaking (the
// window hides the Time button) and that it is done (the window shows it).
class Announcer final : public QObject, public SpokenTime {
    Q_OBJECT

public:
    Announcer(const Clock& clock, MediaDevice& mmctlWavFile, const VoiceSelection& voice);
    ~Announcer() override;

    // Speaks the current hour and minute; returns when the last file has
    // stopped playing.
    void cmdNowTime_Click();
    void SpeakJapaneseOrder();
    void SpeakEnglishOrder();

    // An interval announcement with the chime on: the chime, then the time
    // as cmdNowTime_Click says it, with no gap between them. The chime is
    // the voice folder's chime.wav when it holds one that plays, otherwise
    // the clock's own.
    void speakAfterChime();
    [[nodiscard]] QString chimePath();

    // True from speakingStarted until speakingDone; safe to read from any
    // thread.
    [[nodiscard]] bool speaking() const { return m_speaking.load(); }

    // Asks the device to get ready the clips that an announcement at `at`
    // would play, the chime first when it is to be heard; the texts above
    // keep their values.
    void warmUpFor(const QDateTime& at, bool withChime = false);

signals:
    // Emitted on the speaking thread, before the time is taken and after the
    // last file has stopped: a direct connection sees the announcement
    // between the two.
    void speakingStarted();
    void speakingDone();

private:
    void speak(bool withChime);
    void speakIn(ReadingOrder order);

    const Clock& m_clock;
    MediaDevice& m_device;
    const VoiceSelection& m_voice;
    std::atomic<bool> m_speaking = false;
    std::unique_ptr<ChimeFile> m_ownChime;
};
