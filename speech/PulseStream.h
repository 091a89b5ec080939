#pragma once

#include "core/ClipPlayer.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class ClipQueue;

// An output stream through the sound server's own client library, which
// both PulseAudio and PipeWire (through its PulseAudio service) serve. The
// stream is handed only real samples, never silence: it opens corked, and
// is uncorked by the first samples written, so that the server starts them
// at once; once the server has played everything and nothing waits, it is
// corked again. The server keeps kServerBufferMs of samples ahead of the
// sink, enough to ride out a busy machine's stalls, at no cost to the
// start. A server that goes away, or fails the stream, is reported lost.
//
// Needs no Qt: a program that speaks once uses it as the clock does.
class PulseStream final {
public:
    // What the server is asked to hold ahead of the sink while a clip
    // plays, and the smallest piece it asks for at a time.
    static constexpr int kServerBufferMs = 100;
    static constexpr int kRequestMs = 10;
    // A server that is not ready with the stream in this long is taken as
    // not there.
    static constexpr int kConnectLimitMs = 2000;
    // The most close waits for what the server still holds to be heard.
    static constexpr int kLongestDrainMs = 400;

    PulseStream();
    ~PulseStream();

    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Opens a stream in the wanted format, calls `ready` with it before the
    // first samples are taken, and then takes them from the queue as they
    // are written, until close. On failure, `error` says why.
    bool open(const OutputFormat& wanted, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
              std::string& error);
    // Lets what the server holds be heard, within kLongestDrainMs, and ends
    // the stream.
    void close();
    // How long samples taken from the queue now take to be heard, as the
    // server reports it; negative when it does not say or nothing is open.
    [[nodiscard]] double latencyMs();

    // Whether a server has ever taken a stream from this output: one that
    // did and is gone now is expected back.
    [[nodiscard]] bool everConnected() const;
    // Whether a sound server answers a connection now, within `limitMs`.
    [[nodiscard]] static bool serverAnswers(int limitMs);
    // Whether SDL's driver variable, as the user set it, leaves the output
    // to the server: it names no driver, or the server's.
    [[nodiscard]] static bool allowedBy(std::string_view sdlAudioDriver);

    // Called, from the client library's thread, when the open stream has
    // gone for good: its server went away or failed it. The stream takes
    // no more samples that anyone hears; the owner closes it and opens
    // afresh. Set before open.
    void setLostHandler(std::function<void(const std::string& why)> handler);
    // Receives lines a developer traces (what the server granted); none
    // are made without it. Set before open.
    void setDebugLog(std::function<void(const std::string&)> log);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
