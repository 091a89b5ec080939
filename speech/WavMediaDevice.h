#pragma once

#include "speech/MediaDevice.h"

#include <memory>

class SoundOutput;

// The real device, which plays WAV files through an output stream (the
// sound server's, or SDL's: SystemOutput chooses). OPEN decodes the first
// part of the file and PLAY queues it; the rest is decoded while the mode
// is read, as the output takes it.
// The output stream is opened on a thread of the device's own when a clip
// is to play, shared by the clips that follow each other, and closed a
// short rest after the last one, so that nothing runs while the clock is
// silent. An output that is not ready in time, that stops taking samples or
// that says it has gone (its server went away) makes its clips silent and
// is opened afresh later; none of these ever holds the caller for long.
class WavMediaDevice final : public MediaDevice {
public:
    // How long OPEN waits for the output to be ready.
    static constexpr int kOpenWaitMs = 200;
    // How long the output stays open after the last clip has stopped.
    static constexpr int kRestMs = 1500;
    // After an output was found lost, OPEN gives up at once for this long:
    // the rest of that announcement is silent.
    static constexpr int kQuietAfterLossMs = 1000;
    // The most the device waits for its output to close when destroyed.
    static constexpr int kLongestCloseMs = 1000;

    // Plays through the system's output (SystemOutput).
    WavMediaDevice();
    // Plays through another output (tests).
    explicit WavMediaDevice(std::unique_ptr<SoundOutput> output);
    ~WavMediaDevice() override;

    WavMediaDevice(const WavMediaDevice&) = delete;
    WavMediaDevice& operator=(const WavMediaDevice&) = delete;

    void setFileName(const QString& path) override;
    void open() override;
    void play() override;
    [[nodiscard]] int mode() override;
    void stop() override;
    void close() override;
    void warmUp(const QStringList& paths) override;
    [[nodiscard]] QString whySilent() const override;

    // Whether the output stream is open now (tests, benchmarks).
    [[nodiscard]] bool outputOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
