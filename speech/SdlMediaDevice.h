#pragma once

#include "speech/MediaDevice.h"

#include <memory>

// The real device: the whole file is decoded at open and the file closed at
// once, converted to the output rate and queued on one output stream that is
// opened on first use and kept open, so that the clips of one announcement
// follow each other without a gap. When no output can be opened, every file
// is passed over in silence and the next open tries again.
class SdlMediaDevice final : public MediaDevice {
public:
    // The stream asked of the sound system: 16-bit signed samples in the
    // machine's byte order, kOutputChannels interleaved, at kPreferredRate
    // unless the system insists on another rate, delivered in periods of
    // kPeriodMs.
    static constexpr int kPreferredRate = 48000;
    static constexpr int kOutputChannels = 2;
    static constexpr int kPeriodMs = 10;

    SdlMediaDevice();
    ~SdlMediaDevice() override;

    SdlMediaDevice(const SdlMediaDevice&) = delete;
    SdlMediaDevice& operator=(const SdlMediaDevice&) = delete;

    void setFileName(const QString& path) override;
    void open() override;
    void play() override;
    [[nodiscard]] int mode() override;
    void stop() override;
    void close() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
