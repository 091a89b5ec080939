/*
 * Carries Qt paths, byte views and reasons over to WavStream, and has decodeWhole drain the opened
 * stream or turn a refused one into no result.
 */
#include "core/WavDecoder.h"

#include "core/PathLookup.h"

#include <QFile>
#include <QString>

#include <string>

std::unique_ptr<WavStream> openWavStream(const QString& path, int outputRate, int outputChannels, QString* reason)
{
    std::string why;
    auto stream = WavStream::open(QFile::encodeName(path).toStdString(), outputRate, outputChannels, &why);
    if (!stream && reason)
        *reason = QString::fromStdString(why);
    return stream;
}

std::unique_ptr<WavStream> openWavStream(QByteArrayView bytes, int outputRate, int outputChannels, QString* reason)
{
    std::string why;
    auto stream = WavStream::open(bytes.data(), static_cast<std::size_t>(bytes.size()), outputRate, outputChannels, &why);
    if (!stream && reason)
        *reason = QString::fromStdString(why);
    return stream;
}

std::optional<DecodedWav> decodeWav(QByteArrayView bytes, int outputRate, int outputChannels)
{
    // WavStream takes a rate of 0 as the file's own, so it is refused here before a stream is
    // opened.
    if (outputRate == 0)
        return std::nullopt;
    return decodeWhole(openWavStream(bytes, outputRate, outputChannels));
}

std::optional<DecodedWav> decodeWav(const QString& path, int outputRate, int outputChannels)
{
    if (outputRate == 0)
        return std::nullopt;
    return decodeWhole(openWavStream(path, outputRate, outputChannels));
}

bool isDecodableWav(const QString& path)
{
    // Rate 0 keeps the file's own rate, so no resampler is made; opening already decodes a first
    // piece, so a header without decodable sound fails.
    return openWavStream(resolvePathIgnoringCase(path), 0, 1) != nullptr;
}
