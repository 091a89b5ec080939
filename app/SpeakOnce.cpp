/*
 * Speaks the current time once, by one of two routes, and reports the outcome as an exit code with
 * a message. If a clock holds the bus name, it is sent a SpeakTime call and its answer settles the
 * result. Otherwise the device is made here, the stored choices give the voice folder and reading
 * order, and a dry run lists the clips so that hopeless cases end before playback. A second pass
 * then plays the clips and counts those heard.
 */
#include "app/SpeakOnce.h"

#include "app/ClockBus.h"
#include "clock/Clock.h"
#include "core/TimeText.h"
#include "core/SlotTable.h"
#include "core/RestoredChoices.h"
#include "settings/SettingsFile.h"
#include "speech/MediaDevice.h"
#include "core/SpokenTime.h"
#include "core/WavDecoder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// A clock whose window thread is held still answers at once: its bus
// thread takes the call.
constexpr int kCallTimeoutMs = 10000;

[[nodiscard]] bool clockOnBus(const QDBusConnection& bus)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(QString::fromLatin1(kBusService));
}

} // namespace

SpeakOnceResult speakOnce(const QDBusConnection& bus, MediaDevice& device, const Clock& clock)
{
    // The written-out reference return type hands back the caller's own device; a deduced one
    // would be a copy.
    return speakOnce(bus, [&device]() -> MediaDevice& { return device; }, clock);
}

SpeakOnceResult speakOnce(const QDBusConnection& bus, const std::function<MediaDevice&()>& makeDevice, const Clock& clock)
{
    if (clockOnBus(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
                                                           QString::fromLatin1(kBusInterface), QStringLiteral("SpeakTime"));
        // A clock may quit between the check and this call. With auto-start off the call then
        // fails with an error instead of having the bus launch the service.
        call.setAutoStartService(false);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return {};
        return {1, QStringLiteral("The clock on the session bus did not take the request: %1").arg(reply.errorMessage())};
    }

    // The output opens while the settings are read, so that the first clip
    // finds it ready.
    MediaDevice& device = makeDevice();
    device.warmUp({});

    // The voice a clock started here would speak with.
    const ChoiceState choices = restoredChoices(readSettingsFile());
    const QString& folder = choices.languageFolder;
    const ReadingOrder order = kSlots[static_cast<std::size_t>(choices.selectedSlot)].order;
    SpokenTime spoken;
    captureTime(spoken, GetTimeText(clock.now()), folder);

    QStringList paths;
    // The dry run works on a copy, so the captured time is untouched for the pass that plays it.
    SpokenTime dryRun = spoken;
    speakInOrder(dryRun, order, folder, [&paths](const QString& path) { paths << path; });
    if (folder.isEmpty()) {
        const QString why = QFileInfo::exists(QStringLiteral("zepa01.ini")) ? QStringLiteral("zepa01.ini there chooses no language")
                                                                           : QStringLiteral("there is no zepa01.ini there");
        return {1, QStringLiteral("Nothing to speak: no clock is running, and no voice folder is chosen in %1 (%2).")
                       .arg(QDir::currentPath(), why)};
    }
    // One playable clip is enough to go on; the others are reported after playback. An empty list
    // also ends here, since none_of is true for it.
    if (std::none_of(paths.begin(), paths.end(), [](const QString& path) { return isDecodableWav(path); })) {
        QStringList names;
        for (const QString& path : paths)
            names << QFileInfo(path).fileName();
        return {1, QStringLiteral("Nothing to speak: no clock is running, and none of %1 can be played in %2.")
                       .arg(names.join(QStringLiteral(", ")), QDir(folder).absolutePath())};
    }
    device.warmUp(paths);

    int heard = 0;
    QString whySilent;
    QStringList unheard; // each clip not heard, named, with why
    speakInOrder(spoken, order, folder, [&](const QString& path) {
        PlayWav(device, path);
        // Asked straight after each clip, so that the reason belongs to that clip. An empty reason
        // counts as heard.
        const QString why = device.whySilent().simplified();
        if (why.isEmpty()) {
            ++heard;
            return;
        }
        whySilent = why;
        unheard << (why.contains(QFileInfo(path).fileName(), Qt::CaseInsensitive) ? why : QStringLiteral("%1: %2").arg(path, why));
    });
    if (heard == 0)
        return {1, QStringLiteral("Nothing was heard: %1.").arg(whySilent)};
    // One unheard clip among several that played still gives exit code 1.
    if (!unheard.isEmpty())
        return {1, QStringLiteral("Part of the time was not heard: %1.").arg(unheard.join(QStringLiteral("; ")))};
    return {};
}
