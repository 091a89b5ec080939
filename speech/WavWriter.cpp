/*
 * Builds a WAV file in memory: a 44-byte header, field by field in little-endian order, then the
 * samples behind it.
 */
#include "speech/WavWriter.h"

#include <QtEndian>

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

QByteArray pcm16Wav(std::span<const std::int16_t> samples, int sampleRate, int channels)
{
    const auto dataBytes = static_cast<quint32>(samples.size() * 2);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(44 + dataBytes));
    out.append("RIFF");
    // The RIFF size leaves out the 8 bytes up to its own end: 44 - 8 = 36.
    appendLE32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    appendLE32(out, 16);
    appendLE16(out, 1); // PCM
    appendLE16(out, static_cast<quint16>(channels));
    appendLE32(out, static_cast<quint32>(sampleRate));
    // Bytes per second: 8000 Hz stereo gives 8000 * 2 * 2 = 32000.
    appendLE32(out, static_cast<quint32>(sampleRate * channels * 2));
    appendLE16(out, static_cast<quint16>(channels * 2));
    appendLE16(out, 16);
    out.append("data");
    appendLE32(out, dataBytes);
    // Without samples the result is the bare header, its data size 0.
    if (!samples.empty()) {
        const qsizetype header = out.size();
        out.resize(header + static_cast<qsizetype>(dataBytes));
        qToLittleEndian<qint16>(samples.data(), static_cast<qsizetype>(samples.size()), out.data() + header);
    }
    return out;
}
