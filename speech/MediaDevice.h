#pragma once

#include <QStringList>

// The media device through which every WAV file is played. PlayWav drives
// it with exactly: set the file name, open, play, read the mode while it is
// kModePlaying, stop, close. No operation reports an error: a file that
// cannot be played leaves the device not open and the mode not playing.
class MediaDevice {
public:
    static constexpr int kModePlaying = 526;

    virtual ~MediaDevice() = default;

    virtual void setFileName(const QString& path) = 0;
    virtual void open() = 0;
    virtual void play() = 0;
    [[nodiscard]] virtual int mode() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;

    // A hint that the files will be played shortly: the device may get its
    // output and the first part of each file ready. Nothing is heard.
    virtual void warmUp(const QStringList& paths) { static_cast<void>(paths); }

    // Why the file last opened was not heard, in one line; empty when it
    // was played out (or when the device cannot tell).
    [[nodiscard]] virtual QString whySilent() const { return {}; }
};

// Plays one file to its end and returns; returns at once, silently, when the
// file cannot be played. Holds the calling thread meanwhile.
void PlayWav(MediaDevice& device, const QString& path);
