#pragma once

#include <QString>
#include <QVector>

#include <vector>

// What SDL's disk driver wrote for one device: the raw stream it was opened
// with, 16-bit native-endian samples, interleaved channels.
class DiskOutput final {
public:
    // Louder than this counts as sound; the resampler's faint ringing and
    // exact silence do not.
    static constexpr int kSoundLevel = 64;

    struct Extent {
        qint64 first = -1;
        qint64 last = -1; // inclusive
        [[nodiscard]] bool empty() const { return first < 0; }
        [[nodiscard]] qint64 frames() const { return empty() ? 0 : last - first + 1; }
    };

    struct ToneSpan {
        double tone;
        qint64 first;
        qint64 last; // inclusive
    };

    static DiskOutput read(const QString& path, int rate, int channels);

    [[nodiscard]] int rate() const { return m_rate; }
    [[nodiscard]] qint64 frames() const { return m_channels > 0 ? qint64(m_samples.size()) / m_channels : 0; }
    [[nodiscard]] int at(qint64 frame, int channel) const { return m_samples[std::size_t(frame * m_channels + channel)]; }
    [[nodiscard]] double ms(qint64 frames) const { return 1000.0 * double(frames) / m_rate; }

    // From the first to the last frame where a channel is louder than
    // kSoundLevel.
    [[nodiscard]] Extent sound() const;

    // The frequency of one channel within an extent, from its rising zero
    // crossings.
    [[nodiscard]] double frequency(int channel, Extent extent) const;

    // The channel cut into windows of 10 ms, each named by the one of the
    // candidate tones that carries most of its energy; runs of windows of
    // one tone become a span. Silent windows and windows no tone dominates
    // (a change of clip, or clips sounding together) belong to no span.
    [[nodiscard]] QVector<ToneSpan> toneSpans(int channel, const QVector<double>& tones) const;

private:
    std::vector<qint16> m_samples;
    int m_rate = 0;
    int m_channels = 0;
};
