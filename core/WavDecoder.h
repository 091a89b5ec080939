#pragma once

#include "core/WavStream.h"

#include <QByteArrayView>

#include <memory>
#include <optional>

class QString;

// The decoder as the clock's Qt code sees it: paths as QStrings (encoded
// for the file system as QFile encodes them), reasons as QStrings.

// A stream of the file at that path, taken as written; nothing when it is
// refused, with *reason (when given) saying why.
[[nodiscard]] std::unique_ptr<WavStream> openWavStream(const QString& path, int outputRate, int outputChannels,
                                                       QString* reason = nullptr);
// The same for a file's bytes held in memory, which must outlive the stream.
[[nodiscard]] std::unique_ptr<WavStream> openWavStream(QByteArrayView bytes, int outputRate, int outputChannels,
                                                       QString* reason = nullptr);

// The whole file at once, as WavStream gives it; nothing when it is refused.
// The path is taken as written.
[[nodiscard]] std::optional<DecodedWav> decodeWav(const QString& path, int outputRate, int outputChannels);

// The same for a file's bytes held in memory.
[[nodiscard]] std::optional<DecodedWav> decodeWav(QByteArrayView bytes, int outputRate, int outputChannels);

// Whether the clock would play the file at that path, looked up as the
// media device looks it up (letter case ignored where no exact match).
[[nodiscard]] bool isDecodableWav(const QString& path);
