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
