#include "settings/SettingsFile.h"

#include "clock/TableText.h"
#include "languages/LanguageSlots.h"
#include "languages/frmLanSet.h"
#include "schedule/AlarmTime.h"
#include "schedule/IntervalTable.h"
#include "schedule/Scheduler.h"
#include "settings/SettingsText.h"
#include "settings/SystemCodePage.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

const QString kFileName = QStringLiteral("zepa01.ini");
const QString kMessageTitle = QStringLiteral("ZEPA103");

consteval std::size_t intervalIndex(std::string_view menuItem)
{
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i)
        if (kIntervalItems[i].menuItem == menuItem)
            return i;
    throw "no such interval item";
}

constexpr std::size_t kNothingItem = intervalIndex("mnuNothing");

// A short write leaves the device with no better text than an unknown error.
[[nodiscard]] QString writeFailure(const QFileDevice& file, int code)
{
    return code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : file.errorString();
}

} // namespace

SettingsFile::SettingsFile(LanguageSlots& languages, Scheduler& scheduler, QWidget* messageParent)
    : m_languages(languages)
    , m_scheduler(scheduler)
    , m_messageParent(messageParent)
{
}

QList<SettingPair> settingPairsOf(const QByteArray& fileBytes)
{
    return splitSettings(decodeFromCodePage(fileBytes, localeCodeset()));
}

QList<SettingPair> readSettingsFile()
{
    // Only a plain file is read: opening a pipe or a device by that name
    // could hold start-up for good.
    if (!QFileInfo(kFileName).isFile())
        return {};
    QFile file(kFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    return settingPairsOf(bytes);
}

void SettingsFile::readSettings()
{
    for (const SettingPair& pair : readSettingsFile())
        ApplySetting(pair.key, pair.value);
}

void SettingsFile::applySettings(const QByteArray& fileBytes)
{
    for (const SettingPair& pair : settingPairsOf(fileBytes))
        ApplySetting(pair.key, pair.value);
}

void SettingsFile::ApplySetting(const QString& key, const QString& value)
{
    if (key == readKey(kIntervalKey)) {
        const auto* item = std::find_if(kIntervalItems.begin(), kIntervalItems.end(),
                                        [&value](const IntervalItem& candidate) { return value == tableText(candidate.caption); });
        const std::size_t index =
            item == kIntervalItems.end() ? kNothingItem : static_cast<std::size_t>(item - kIntervalItems.begin());
        (m_scheduler.*Scheduler::intervalHandlers()[index])();
    }
    if (const std::optional<int> slot = slotOfKey(key))
        RestoreLanguageSlot(*slot, value);
    if (key == readKey(kLanguageKey))
        (m_languages.*LanguageSlots::handlers()[static_cast<std::size_t>(slotOfLanguageValue(value))])();
    if (key == readKey(kAlarmOnKey)
        && std::any_of(kAlarmOnReadValues.begin(), kAlarmOnReadValues.end(),
                       [&value](const char* on) { return value == QLatin1String(on); }))
        m_scheduler.mnuAlarmOn_Click();
    if (key == readKey(kAlarmTimeKey)) {
        // A value that is no time of day (the empty one that is saved before
        // any alarm time was set included) leaves the alarm time in effect.
        if (const std::optional<QTime> time = parseAlarmTime(value)) {
            const ScheduleControls& controls = m_scheduler.controls();
            m_scheduler.strAlarmTime = formatAlarmTime(*time);
            controls.lblAlarmTime->setText(alarmLabelText(m_scheduler.strAlarmTime));
            controls.txtAlarmTime->setText(m_scheduler.strAlarmTime);
        }
    }
}

void SettingsFile::RestoreLanguageSlot(int slot, const QString& folderName)
{
    if (slot < 0 || slot >= static_cast<int>(kSlotCount))
        return;
    m_languages.setInUse(slot, true);
    m_languages.setFolderName(slot, folderName);
    frmLanSet& rows = m_languages.dialog();
    rows.chkLangSet[static_cast<std::size_t>(slot)]->setChecked(true);
    rows.txtLanFolder[static_cast<std::size_t>(slot)]->setText(folderName);
}

SavedChoices SettingsFile::savedChoices() const
{
    const ScheduleControls& controls = m_scheduler.controls();
    SavedChoices choices;

    choices.interval = tableText(kIntervalItems[kNothingItem].caption);
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i) {
        if (i != kNothingItem && controls.intervalItems[i]->isChecked()) {
            choices.interval = tableText(kIntervalItems[i].caption);
            break;
        }
    }

    for (const LanguageSlot& slot : kSlots)
        if (m_languages.isInUse(slot.index))
            choices.inUse[static_cast<std::size_t>(slot.index)] = m_languages.folderName(slot.index);

    const int selected = m_languages.selectedSlot();
    choices.language = tableText(kSlots[static_cast<std::size_t>(std::max(selected, 0))].builtInName);

    choices.alarmOn = controls.mnuAlarmOn->isChecked();
    const std::optional<QTime> alarm = parseAlarmTime(m_scheduler.strAlarmTime);
    choices.alarmTime = alarm ? formatAlarmTime(*alarm) : QString();
    return choices;
}

bool SettingsFile::mnuSaveSet_Click()
{
    const SavedChoices choices = savedChoices();
    for (const LanguageSlot& slot : kSlots) {
        const std::optional<QString>& folder = choices.inUse[static_cast<std::size_t>(slot.index)];
        if (folder && breaksLine(*folder)) {
            tellNotSaved(QStringLiteral("The folder name of %1 holds a line break.").arg(tableText(slot.builtInName)));
            return false;
        }
    }

    const QByteArray codeset = localeCodeset();
    const std::optional<QByteArray> bytes = encodeInCodePage(formatSettings(settingPairs(choices)), codeset);
    if (!bytes) {
        tellNotSaved(QStringLiteral("A folder name holds characters that the character set %1 cannot hold.")
                         .arg(QString::fromLatin1(codeset)));
        return false;
    }

    // The new file takes the old one's place only once it is written whole.
    QSaveFile file(kFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        tellNotSaved(file.errorString());
        return false;
    }
    // QSaveFile::commit() overlooks a write that falls short while its buffer
    // is flushed, and would put the cut-off file in place; nor does it heed
    // a failed sync. Both are checked here first.
    errno = 0;
    if (file.write(*bytes) != bytes->size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString reason = writeFailure(file, errno);
        file.cancelWriting();
        tellNotSaved(reason);
        return false;
    }
    if (!file.commit()) {
        tellNotSaved(file.errorString());
        return false;
    }
    return true;
}

void SettingsFile::tellNotSaved(const QString& reason) const
{
    QMessageBox box(QMessageBox::Warning, kMessageTitle,
                    QStringLiteral("The settings could not be saved to %1.\n%2").arg(kFileName, reason), QMessageBox::Ok,
                    m_messageParent);
    box.exec();
}
