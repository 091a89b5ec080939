#pragma once

#include "core/ClipPlayer.h"

#include <QString>

#include <functional>
#include <utility>

class ClipQueue;

// The operating system's output stream, as the media device drives it from
// its own thread: both calls may block for as long as the sound system
// makes them.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Opens a stream as close to `wanted` as the system allows, calls
    // `ready` with what it got before the first samples are taken, and then
    // takes them from the queue until close. On failure, `error` says why.
    virtual bool open(const OutputFormat& wanted, ClipQueue& queue,
                      const std::function<void(const OutputFormat&)>& ready, QString& error) = 0;
    virtual void close() = 0;
    // Loads and sets up what the first open would, without opening a
    // stream, so that the first clip finds the sound system quick.
    virtual void prime() {}
    // How long samples taken from the queue now take to be heard, as the
    // sound system reports it; negative when it does not say.
    [[nodiscard]] virtual double latencyMs() { return -1.0; }

    // Called, from any thread, when the open stream has gone for good: its
    // sound server went away or failed it. The stream takes no more
    // samples that anyone hears; the owner closes it and opens afresh.
    using LostHandler = std::function<void(const QString& why)>;
    void setLostHandler(LostHandler handler) { m_lostHandler = std::move(handler); }

protected:
    void reportLost(const QString& why) const
    {
        if (m_lostHandler)
            m_lostHandler(why);
    }

private:
    LostHandler m_lostHandler;
};
