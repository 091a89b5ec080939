#pragma once

#include "core/ClipPlayer.h"
#include "core/WavStream.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

// The clips a warm-up got ready, opened and decoded in the output's format
// ahead of the minute that plays them. OPEN takes a clip from here when its
// file is still the one prepared (same size, same modification time) and
// in the format the output has now; preparations that are not taken let go
// of their files after kHoldMs.
class WarmUpCache final {
public:
    using SteadyClock = std::chrono::steady_clock;

    static constexpr int kHoldMs = 4000;

    WarmUpCache();
    ~WarmUpCache();
    WarmUpCache(const WarmUpCache&) = delete;
    WarmUpCache& operator=(const WarmUpCache&) = delete;

    // Replaces what was prepared with `paths` (looked up ignoring case) in
    // `format`; files that cannot be played are left out. Says how many
    // are ready.
    std::size_t prepare(const QStringList& paths, const OutputFormat& format);
    // The clip prepared for the resolved `path` in `format`, or nothing;
    // drops stale preparations.
    [[nodiscard]] std::unique_ptr<WavStream> take(const QString& path, const OutputFormat& format);

private:
    struct Prepared {
        QString path;
        qint64 size = 0;
        QDateTime modified;
        int rate = 0;
        int channels = 0;
        SteadyClock::time_point at;
        std::unique_ptr<WavStream> stream;
    };
    std::vector<Prepared> m_prepared;
};
