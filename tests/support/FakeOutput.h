#pragma once

#include "speech/SoundOutput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// An output stream for the media device without a sound card: it takes a
// period of samples every period of real time and keeps all it took. A test
// holds its Control to make it refuse, block in open or close, stop taking
// samples, take them slowly or go away, as a sound server can.
class FakeOutput final : public SoundOutput {
public:
    struct Control {
        std::atomic<bool> refuse = false;
        std::atomic<bool> blockOpen = false;
        std::atomic<bool> blockClose = false;
        std::atomic<bool> taking = true;
        // The server went away: the output says it is lost at its next take
        // and from then on takes samples only to throw them away, as SDL's
        // thread does for a device that has gone. A new open is a fresh
        // stream on a server that is back.
        std::atomic<bool> gone = false;
        // Time between takes; the period's own length when zero.
        std::atomic<int> takeEveryMs = 0;
        std::atomic<int> opens = 0;
        std::atomic<int> closes = 0;

        // Lets a blocked open or close go on.
        void release();
        [[nodiscard]] std::vector<std::int16_t> taken() const;
        // The time the first sound was taken, since the last call of markTime.
        [[nodiscard]] double msToFirstSoundSinceMark() const;
        void markTime();

        mutable std::mutex mutex;
        std::condition_variable released;
        bool isReleased = false;
        std::vector<std::int16_t> samples;
        std::chrono::steady_clock::time_point mark{};
        std::chrono::steady_clock::time_point firstSound{};
    };

    static constexpr int kRate = 8000;
    static constexpr int kChannels = 1;
    static constexpr int kPeriodFrames = 56; // 7 ms

    explicit FakeOutput(std::shared_ptr<Control> control)
        : m_control(std::move(control))
    {
    }
    ~FakeOutput() override;

    bool open(const OutputFormat& wanted, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
              QString& error) override;
    void close() override;

private:
    void waitForRelease();

    std::shared_ptr<Control> m_control;
    std::thread m_pump;
    std::atomic<bool> m_stop = false;
};
