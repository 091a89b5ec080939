/*
 * Turns a raw 16-bit capture into frames and measures what is heard in it. read() fills the
 * samples, rate and channel count the measurements work from; a file that cannot be opened leaves
 * no frames, so sound() is empty and toneSpans() finds nothing. Callers take an extent from
 * sound(), or a part of it, and pass it to frequency().
 */
#include "tests/speech/DiskOutput.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <numbers>

DiskOutput DiskOutput::read(const QString& path, int rate, int channels)
{
    DiskOutput output;
    output.m_rate = rate;
    output.m_channels = channels;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const qsizetype frameBytes = qsizetype(sizeof(qint16)) * channels;
        // The division drops a frame cut off at the end: 4003 bytes of stereo give 1000 frames, so
        // 2000 samples. The channel count must not be zero.
        output.m_samples.resize(std::size_t(bytes.size() / frameBytes * channels));
        // A capture the output has only just made holds no frame yet.
        if (!output.m_samples.empty())
            std::memcpy(output.m_samples.data(), bytes.constData(), output.m_samples.size() * sizeof(qint16));
    }
    return output;
}

DiskOutput::Extent DiskOutput::sound() const
{
    Extent extent;
    for (qint64 f = 0; f < frames(); ++f)
        for (int c = 0; c < m_channels; ++c)
            if (std::abs(at(f, c)) > kSoundLevel) {
                if (extent.first < 0)
                    extent.first = f;
                extent.last = f;
            }
    return extent;
}

double DiskOutput::frequency(int channel, Extent extent) const
{
    if (extent.frames() < 2)
        return 0.0;
    int rising = 0;
    qint64 firstRise = -1;
    qint64 lastRise = -1;
    for (qint64 f = extent.first + 1; f <= extent.last; ++f)
        if (at(f - 1, channel) < 0 && at(f, channel) >= 0) {
            if (firstRise < 0)
                firstRise = f;
            lastRise = f;
            ++rising;
        }
    if (rising < 2)
        return 0.0;
    // N rising crossings enclose N - 1 periods: 11 crossings spread over 480 frames at 48000 Hz
    // give 10 * 48000 / 480 = 1000 Hz.
    return (rising - 1) * double(m_rate) / double(lastRise - firstRise);
}

QVector<DiskOutput::ToneSpan> DiskOutput::toneSpans(int channel, const QVector<double>& tones) const
{
    const qint64 window = m_rate / 100;
    QVector<ToneSpan> spans;
    for (qint64 start = 0; start + window <= frames(); start += window) {
        double energy = 0.0;
        for (qint64 f = start; f < start + window; ++f)
            energy += double(at(f, channel)) * at(f, channel);
        if (energy / window < 200.0 * 200.0)
            continue;

        // Goertzel: the share of the window's energy at each tone.
        int strongest = -1;
        for (int t = 0; t < tones.size(); ++t) {
            const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * tones[t] / m_rate);
            double s1 = 0.0, s2 = 0.0;
            for (qint64 f = start; f < start + window; ++f) {
                const double s0 = at(f, channel) + coefficient * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
            // A steady tone with whole periods in the window scores about 1. Two equally loud
            // tones score about 0.5 each, so neither passes.
            if (2.0 * power / (double(window) * energy) > 0.6)
                strongest = t;
        }
        if (strongest < 0)
            continue;

        const qint64 last = start + window - 1;
        // One skipped window does not break a span: with windows of 480 frames, a span ending at
        // 959 still takes the window at 1440, but not the one at 1920.
        if (!spans.isEmpty() && spans.back().tone == tones[strongest] && spans.back().last + 1 + window >= start)
            spans.back().last = last;
        else
            spans.append({tones[strongest], start, last});
    }
    return spans;
}
