#include "tests/support/TestWav.h"

#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

void appendLE16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendLE32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

QByteArray toneWav(double frequencyHz, int milliseconds, int sampleRate, int channels)
{
    const int frames = static_cast<int>(static_cast<qint64>(sampleRate) * milliseconds / 1000);
    const quint32 dataBytes = static_cast<quint32>(frames * channels * 2);
    QByteArray out;
    out.append("RIFF");
    appendLE32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    appendLE32(out, 16);
    appendLE16(out, 1);
    appendLE16(out, static_cast<quint16>(channels));
    appendLE32(out, static_cast<quint32>(sampleRate));
    appendLE32(out, static_cast<quint32>(sampleRate * channels * 2));
    appendLE16(out, static_cast<quint16>(channels * 2));
    appendLE16(out, 16);
    out.append("data");
    appendLE32(out, dataBytes);
    for (int i = 0; i < frames; ++i) {
        const auto sample = static_cast<qint16>(
            std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * frequencyHz * i / sampleRate)));
        for (int c = 0; c < channels; ++c)
            appendLE16(out, static_cast<quint16>(sample));
    }
    return out;
}
