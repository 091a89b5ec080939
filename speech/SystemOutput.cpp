#include "speech/SystemOutput.h"

#include "speech/PulseOutput.h"
#include "speech/PulseStream.h"
#include "speech/SdlOutput.h"
#include "speech/SpeechLog.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

// How long the start waits for a sound server to answer before it readies
// SDL in its place.
constexpr int kProbeMs = 500;

} // namespace

SystemOutput::SystemOutput()
    : m_pulse(std::make_unique<PulseOutput>())
    , m_sdl(std::make_unique<SdlOutput>())
    , m_serverAllowed(serverAllowed(qgetenv("SDL_AUDIODRIVER")))
{
    m_pulse->setLostHandler([this](const QString& why) { reportLost(why); });
    m_sdl->setLostHandler([this](const QString& why) { reportLost(why); });
}

SystemOutput::~SystemOutput()
{
    close();
}

bool SystemOutput::serverAllowed(const QByteArray& sdlAudioDriver)
{
    return PulseStream::allowedBy(std::string_view(sdlAudioDriver.constData(), static_cast<std::size_t>(sdlAudioDriver.size())));
}

bool SystemOutput::open(const OutputFormat& wanted, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
                        QString& error)
{
    close();
    if (m_serverAllowed) {
        if (m_pulse->open(wanted, queue, ready, error)) {
            m_current = m_pulse.get();
            return true;
        }
        if (m_pulse->everConnected())
            return false;
        qCDebug(lcSpeech).noquote() << QStringLiteral("%1; playing through SDL").arg(error);
    }
    if (!m_sdl->open(wanted, queue, ready, error))
        return false;
    m_current = m_sdl.get();
    return true;
}

void SystemOutput::close()
{
    if (SoundOutput* current = m_current.exchange(nullptr))
        current->close();
}

void SystemOutput::prime()
{
    // The server's library needs no start of its own; SDL's first start can
    // take most of a second, which a machine without a server would lose
    // from its first clip.
    if (!m_serverAllowed || !PulseOutput::serverAnswers(kProbeMs))
        m_sdl->prime();
}

double SystemOutput::latencyMs()
{
    SoundOutput* current = m_current;
    return current ? current->latencyMs() : -1.0;
}
