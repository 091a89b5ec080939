#pragma once

#include "speech/MediaDevice.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class FakeClock;

// Stands in for the real media device: it logs the path of every file that
// is opened and played, and when given a clock it moves it on by each clip's
// length as the real device would take to play it.
class RecordingDevice final : public MediaDevice {
public:
    explicit RecordingDevice(FakeClock* clock = nullptr, qint64 clipMs = 0)
        : m_clock(clock)
        , m_clipMs(clipMs)
    {
    }

    void setFileName(const QString& path) override { m_fileName = path; }
    void open() override;
    void play() override;
    [[nodiscard]] int mode() override;
    void stop() override { m_playing = false; }
    void close() override { m_open = false; }
    void warmUp(const QStringList& paths) override;

    // Called as each clip starts, with the path; lets a test look at the
    // program's state in the middle of an announcement.
    void setOnPlay(std::function<void(const QString&)> onPlay) { m_onPlay = std::move(onPlay); }

    QStringList played;
    // Each warm-up's paths, and the time it came (when given a clock).
    QList<QStringList> warmedUp;
    QList<QDateTime> warmedUpAt;
    [[nodiscard]] bool leftOpen() const { return m_open; }

private:
    FakeClock* m_clock;
    qint64 m_clipMs;
    std::function<void(const QString&)> m_onPlay;
    QString m_fileName;
    bool m_open = false;
    bool m_playing = false;
};
