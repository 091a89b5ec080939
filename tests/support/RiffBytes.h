#pragma once

#include <QByteArray>
#include <QtEndian>

// Little-endian fields, as the tests write RIFF headers by hand.
inline void append16(QByteArray& bytes, quint16 value)
{
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

inline void append32(QByteArray& bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

// "WAVE" and the format chunk of 16-bit PCM, as they follow the RIFF size.
inline void appendPcmFormat(QByteArray& bytes, int rate, int channels)
{
    const int frameBytes = 2 * channels;
    bytes.append("WAVEfmt ", 8);
    append32(bytes, 16);
    append16(bytes, 1);
    append16(bytes, quint16(channels));
    append32(bytes, quint32(rate));
    append32(bytes, quint32(rate * frameBytes));
    append16(bytes, quint16(frameBytes));
    append16(bytes, 16);
}
