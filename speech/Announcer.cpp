#include "speech/Announcer.h"

#include "clock/Clock.h"
#include "core/TimeText.h"
#include "languages/VoiceSelection.h"
#include "speech/MediaDevice.h"

Announcer::Announcer(const Clock& clock, MediaDevice& mmctlWavFile, const VoiceSelection& voice)
    : m_clock(clock)
    , m_device(mmctlWavFile)
    , m_voice(voice)
{
}

void Announcer::cmdNowTime_Click()
{
    emit speakingStarted();
    m_speaking = true;
    captureTime(*this, GetTimeText(m_clock.now()), m_voice.voiceFolder());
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

void Announcer::warmUpFor(const QDateTime& at)
{
    SpokenTime ahead;
    const QString folder = m_voice.voiceFolder();
    captureTime(ahead, GetTimeText(at), folder);
    QStringList paths;
    speakInOrder(ahead, m_voice.readingOrder(), folder, [&paths](const QString& path) { paths << path; });
    m_device.warmUp(paths);
}
