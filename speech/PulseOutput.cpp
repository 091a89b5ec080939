/*
 * Adapts PulseStream to the media device's output interface: calls pass straight through, and
 * std::string messages become QString on the way.
 */
#include "speech/PulseOutput.h"

#include "speech/SpeechLog.h"

#include <string>

PulseOutput::PulseOutput()
{
    // Set here because handlers must be in place before open. reportLost runs on the client
    // library's thread with its main loop's lock held.
    m_stream.setLostHandler([this](const std::string& why) { reportLost(QString::fromStdString(why)); });
    m_stream.setDebugLog([](const std::string& line) { qCDebug(lcSpeech, "%s", line.c_str()); });
}

PulseOutput::~PulseOutput()
{
    close();
}

bool PulseOutput::open(const OutputFormat& wanted, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
                       QString& error)
{
    std::string why;
    if (m_stream.open(wanted, queue, ready, why))
        return true;
    error = QString::fromStdString(why);
    return false;
}

void PulseOutput::close()
{
    m_stream.close();
}

double PulseOutput::latencyMs()
{
    return m_stream.latencyMs();
}

bool PulseOutput::everConnected() const
{
    return m_stream.everConnected();
}

bool PulseOutput::serverAnswers(int limitMs)
{
    return PulseStream::serverAnswers(limitMs);
}
