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
    if (clockOnBus(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
                                                           QString::fromLatin1(kBusInterface), QStringLiteral("SpeakTime"));
        call.setAutoStartService(false);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return {};
        return {1, QStringLiteral("The clock on the session bus did not take the request: %1").arg(reply.errorMessage())};
    }

    // The voice a clock started here would speak with.
    const ChoiceState choices = restoredChoices(readSettingsFile());
    const QString& folder = choices.languageFolder;
    const ReadingOrder order = kSlots[static_cast<std::size_t>(choices.selectedSlot)].order;
    SpokenTime spoken;
    captureTime(spoken, GetTimeText(clock.now()), folder);

    QStringList paths;
    SpokenTime dryRun = spoken;
    speakInOrder(dryRun, order, folder, [&paths](const QString& path) { paths << path; });
    if (std::none_of(paths.begin(), paths.end(), [](const QString& path) { return isDecodableWav(path); })) {
        QString why = QStringLiteral("the voice folder is \"%1\"").arg(folder);
        if (folder.isEmpty())
            why = QFileInfo::exists(QStringLiteral("zepa01.ini")) ? QStringLiteral("zepa01.ini chooses no language")
                                                                 : QStringLiteral("there is no zepa01.ini");
        return {1, QStringLiteral("Nothing to speak: no clock is running, and none of %1 can be played in %2 (%3).")
                       .arg(paths.join(QStringLiteral(", ")), QDir::currentPath(), why)};
    }

    speakInOrder(spoken, order, folder, [&device](const QString& path) { PlayWav(device, path); });
    return {};
}
