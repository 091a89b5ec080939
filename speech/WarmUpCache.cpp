/*
 * Opens clips ahead of time and hands each over at most once: prepare stamps every stream with its
 * file's size, time and format, and take moves a matching one out. Nothing here locks, so both
 * must be called from one thread.
 */
#include "speech/WarmUpCache.h"

#include "core/PathLookup.h"
#include "core/WavDecoder.h"

#include <QFileInfo>

WarmUpCache::WarmUpCache() = default;
WarmUpCache::~WarmUpCache() = default;

std::size_t WarmUpCache::prepare(const QStringList& paths, const OutputFormat& format)
{
    m_prepared.clear();
    for (const QString& asked : paths) {
        const QString path = resolvePathIgnoringCase(asked);
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        std::unique_ptr<WavStream> stream = openWavStream(path, format.rate, format.channels);
        if (stream)
            m_prepared.push_back({path, info.size(), info.lastModified(), format.rate, format.channels, SteadyClock::now(),
                                  std::move(stream)});
    }
    return m_prepared.size();
}

std::unique_ptr<WavStream> WarmUpCache::take(const QString& path, const OutputFormat& format)
{
    const QFileInfo info(path);
    std::unique_ptr<WavStream> stream;
    // The path is compared exactly, so the caller must have resolved its letter case as prepare
    // does.
    for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it)
        if (it->path == path && it->rate == format.rate && it->channels == format.channels && it->size == info.size()
            && it->modified == info.lastModified()) {
            stream = std::move(it->stream);
            m_prepared.erase(it);
            break;
        }
    // Ageing comes after the match, so a clip older than kHoldMs is still handed out if asked for
    // now.
    const auto stale = SteadyClock::now() - std::chrono::milliseconds(kHoldMs);
    std::erase_if(m_prepared, [stale](const Prepared& p) { return p.at < stale; });
    return stream;
}
