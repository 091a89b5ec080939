/*
 * Turns the clock's time into a run of WAV files and plays them one after another on the calling
 * thread. speak captures the time's texts into the SpokenTime base, plays the chime if asked, and
 * takes the voice's reading order; speakInOrder then passes each path to a callback. warmUpFor
 * makes the same walk with a callback that gathers the paths instead of playing them, so both
 * follow one order.
 */
#include "speech/Announcer.h"

#include "clock/Clock.h"
#include "core/Chime.h"
#include "core/WavDecoder.h"
#include "core/TimeText.h"
#include "languages/VoiceSelection.h"
#include "speech/ChimeFile.h"
#include "speech/MediaDevice.h"

Announcer::Announcer(const Clock& clock, MediaDevice& mmctlWavFile, const VoiceSelection& voice)
    : m_clock(clock)
    , m_device(mmctlWavFile)
    , m_voice(voice)
    , m_ownChime(std::make_unique<ChimeFile>())
{
}

Announcer::~Announcer() = default;

void Announcer::cmdNowTime_Click()
{
    speak(false);
}

void Announcer::speakAfterChime()
{
    speak(true);
}

QString Announcer::chimePath()
{
    const QString own = voicePath(m_voice.voiceFolder(), QString::fromLatin1(kChimeFileName));
    return isDecodableWav(own) ? own : m_ownChime->path();
}

// The time is taken before the chime: the minute spoken is the one the
// announcement was made for.
void Announcer::speak(bool withChime)
{
    emit speakingStarted();
    m_speaking = true;
    captureTime(*this, GetTimeText(m_clock.now()), m_voice.voiceFolder());
    if (withChime)
        PlayWav(m_device, chimePath());
    if (m_voice.readingOrder() == ReadingOrder::English)
        SpeakEnglishOrder();
    else
        SpeakJapaneseOrder();
    m_speaking = false;
    emit speakingDone();
}

void Announcer::SpeakJapaneseOrder()
{
    speakIn(ReadingOrder::Japanese);
}

void Announcer::SpeakEnglishOrder()
{
    speakIn(ReadingOrder::English);
}

void Announcer::speakIn(ReadingOrder order)
{
    speakInOrder(*this, order, m_voice.voiceFolder(), [this](const QString& path) { PlayWav(m_device, path); });
}

void Announcer::warmUpFor(const QDateTime& at, bool withChime)
{
    // Captured into a local, because capturing into *this would overwrite the texts of the last
    // announcement.
    SpokenTime ahead;
    const QString folder = m_voice.voiceFolder();
    captureTime(ahead, GetTimeText(at), folder);
    QStringList paths;
    if (withChime)
        paths << chimePath();
    speakInOrder(ahead, m_voice.readingOrder(), folder, [&paths](const QString& path) { paths << path; });
    m_device.warmUp(paths);
}
