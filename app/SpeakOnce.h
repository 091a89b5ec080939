#pragma once

#include <QString>

#include <functional>

class Clock;
class MediaDevice;
class QDBusConnection;

struct SpeakOnceResult {
    int exitCode = 0;
    QString message; // for the user, when something went wrong
};

// Asks the clock on the bus to speak. When no clock holds the name, speaks
// the time once here instead, in the language a start in the working folder
// would restore from "zepa01.ini", and returns when the last file has
// played. Never writes the settings file. Fails when the clock on the bus
// refuses the call, when no file the time is spoken with can be played, and
// when any of them was not heard (each one's reason is in the message).
// The device is made, by `makeDevice`, only when it speaks here: a clock on
// the bus speaks without this process touching the sound system.
[[nodiscard]] SpeakOnceResult speakOnce(const QDBusConnection& bus, const std::function<MediaDevice&()>& makeDevice, const Clock& clock);
[[nodiscard]] SpeakOnceResult speakOnce(const QDBusConnection& bus, MediaDevice& device, const Clock& clock);
