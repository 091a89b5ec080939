/*
 * Carries the user's choices between the settings file in the working folder and the running
 * clock. On reading, the bytes become key and value pairs, and applySettings() plays them into a
 * WindowTarget, which passes each one to the languages or the scheduler and remembers whether a
 * language was chosen. Saving runs the other way: the state of both is gathered, reduced to what
 * is saved, checked, encoded in the locale's character set and handed to replaceFile(). The two
 * directions share m_keepAsOld, which reading sets and the first save that has kept the old file
 * clears.
 */
#include "settings/SettingsFile.h"

#include "core/FolderName.h"
#include "core/IntervalTable.h"
#include "core/SettingsText.h"
#include "core/SystemCodePage.h"
#include "core/TableText.h"
#include "languages/LanguageSlots.h"
#include "schedule/Scheduler.h"
#include "settings/FileReplacement.h"
#include "settings/SettingsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTime>

#include <algorithm>
#include <cstring>

namespace {

// The code is a parameter because errno may change between the failing call and the message.
// strerror() answers in the locale's encoding, hence the local 8-bit conversion.
[[nodiscard]] QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A relative name, so it follows the working folder, which is why the messages name that folder
// too. kOldFileName is built from this constant during static initialisation, which runs in order
// of definition, so this one must stay above it.
const QString kFileName = QString::fromLatin1(kSettingsFileName);
const QString kMessageTitle = QStringLiteral("ZEPA103");

// A language value of no slot selects the first slot: the user is told
// which value that was, and how to choose.
void tellLanguageNotUnderstood(const QString& value)
{
    // The built-in slots by name, the user slots (which a new dialog leaves
    // without a folder) as their range.
    QStringList known;
    // An empty startText marks a user slot. The search relies on kSlots listing the built-in slots
    // first: a built-in slot after the first user slot would not be named on its own, only fall
    // within the range.
    const auto* firstUser = std::find_if(kSlots.begin(), kSlots.end(), [](const LanguageSlot& slot) { return slot.startText.empty(); });
    for (const auto* slot = kSlots.begin(); slot != firstUser; ++slot)
        known << tableText(slot->builtInName);
    // Without user slots firstUser is the end of the table and must not be dereferenced.
    if (firstUser != kSlots.end())
        known << QStringLiteral("%1 to %2").arg(tableText(firstUser->builtInName), tableText(kSlots.back().builtInName));
    const QString what = value.isEmpty()
        ? QStringLiteral("names no language (the line after %1 is empty)").arg(QString::fromLatin1(settingKey(Setting::Language)))
        : QStringLiteral("names the language \"%1\", which is none of the clock's (%2)")
              .arg(shownName(value), known.join(QStringLiteral(", ")));
    // All values go into one arg() call, which replaces the markers in a single pass. With chained
    // calls a folder or value containing "%3" would itself be filled in.
    qCWarning(lcSettings).noquote()
        << QStringLiteral("%1 in %2 %3; the first slot, %4, is chosen instead: choose a language in the Language menu "
                          "and save the settings")
               .arg(kFileName, QDir::currentPath(), what, tableText(kSlots.front().builtInName));
}

// The settings pairs applied to the window: the languages' and the
// scheduler's own operations.
class WindowTarget final : public SettingTarget {
public:
    WindowTarget(LanguageSlots& languages, Scheduler& scheduler)
        : m_languages(languages)
        , m_scheduler(scheduler)
    {
    }

    void selectInterval(std::size_t index) override { m_scheduler.selectInterval(index); }
    void restoreSlot(int slot, const QString& folderName) override { m_languages.restoreSlot(slot, folderName); }
    void languageNotUnderstood(const QString& value) override
    {
        tellLanguageNotUnderstood(value);
        m_languageTold = true;
    }
    void selectSlot(int slot) override
    {
        // Set even when the slot is only the fallback for a value not understood, so that
        // tellNoLanguageChosen() does not add a second warning.
        m_choseLanguage = true;
        // After a value that was not understood, the first slot's folder is
        // no choice of the user's: what was wrong has been told instead.
        m_languages.selectSlot(slot, m_languageTold ? LanguageSlots::MissingFolder::AlreadyTold : LanguageSlots::MissingFolder::Tell);
        // The mark covers one selection only. A later language pair in the same file that is
        // understood has its missing folder told again.
        m_languageTold = false;
    }
    void clickAlarmOn() override { m_scheduler.mnuAlarmOn_Click(); }
    void restoreAlarmTime(const QTime& time) override { m_scheduler.restoreAlarmTime(time); }
    void setQuietHours(const std::optional<QuietHours>& quietHours) override { m_scheduler.setQuietHours(quietHours); }
    void setChimeOn(bool on) override { m_scheduler.setChimeOn(on); }

    [[nodiscard]] bool choseLanguage() const { return m_choseLanguage; }

private:
    LanguageSlots& m_languages;
    Scheduler& m_scheduler;
    bool m_choseLanguage = false;
    bool m_languageTold = false;
};

// Without a language the clock has no voice folder, and every press of Time
// and every announcement is silent: the user is told why, once, at start-up.
void tellNoLanguageChosen(bool understood)
{
    const QFileInfo file(kFileName);
    // exists() follows links and is false for a link whose target is gone; isSymLink() keeps such
    // a link from being reported as no file at all.
    const QString where = !understood ? QStringLiteral("%1 in %2 was not understood").arg(kFileName, QDir::currentPath())
        : file.exists() || file.isSymLink()
        ? QStringLiteral("%1 in %2 names none").arg(kFileName, QDir::currentPath())
        : QStringLiteral("there is no %1 in %2").arg(kFileName, QDir::currentPath());
    qCWarning(lcSettings).noquote() << QStringLiteral(
        "no language is chosen (%1), so the clock will be silent; zepatone-start prepares a folder with a voice "
        "for each built-in language and settings that choose English, or put a language in use in File > Language "
        "Set and choose it in the Language menu")
                                           .arg(where);
}

// A file of which no pair was understood is the user's, not one the clock
// wrote: the first Save keeps it under this name rather than lose it.
const QString kOldFileName = kFileName + QStringLiteral(".old");

void tellNotUnderstood(const FilePairs& file)
{
    const QString read = file.fromUtf16 ? QStringLiteral("UTF-16")
                                        : QStringLiteral("the character set %1").arg(QString::fromLatin1(file.encoding));
    qCWarning(lcSettings).noquote() << QStringLiteral(
        "%1 in %2 was not understood: none of its lines is a setting of this clock (it was read as %3), so the clock "
        "starts with its defaults; the first Save keeps the file beside the new one as %4")
                                           .arg(kFileName, QDir::currentPath(), read, kOldFileName);
}

// The file as it is now, under the name it is kept by; the reason when it
// could not be kept. A file that has gone meanwhile needs no keeping.
[[nodiscard]] std::optional<QString> keepAsOld()
{
    // isFile() also follows links, so a folder or a dangling link counts as nothing to keep, and
    // the save goes on.
    if (!QFileInfo(kFileName).isFile())
        return std::nullopt;
    QFile current(kFileName);
    if (!current.open(QIODevice::ReadOnly))
        return current.errorString();
    const QByteArray bytes = current.readAll();
    // readAll() returns whatever it got before an error, so without this check a cut-off copy
    // could pass for the whole file.
    if (current.error() != QFileDevice::NoError)
        return current.errorString();
    // The bytes are copied undecoded, and an earlier kept file is replaced. Because this is a copy
    // and not a rename, the settings file stays in place if the save fails afterwards.
    return replaceFile(kOldFileName, bytes);
}

} // namespace

SettingsFile::SettingsFile(LanguageSlots& languages, Scheduler& scheduler, QWidget* messageParent)
    : m_languages(languages)
    , m_scheduler(scheduler)
    , m_messageParent(messageParent)
{
}

FilePairs readSettingsFile()
{
    const SettingsFileBytes file = readSettingsFileBytes(kSettingsFileName);
    switch (file.outcome) {
    case SettingsFileBytes::Outcome::Missing:
        return {};
    case SettingsFileBytes::Outcome::NotPlain:
        qCWarning(lcSettings).noquote() << kFileName << "is not a plain file (nor a link to one); the settings were not read";
        return {};
    case SettingsFileBytes::Outcome::Unreadable:
        qCWarning(lcSettings).noquote() << kFileName << "cannot be read:" << errnoText(file.error);
        return {};
    case SettingsFileBytes::Outcome::Read:
        break;
    }
    // Not a failure: the pairs found within the limit are still returned and applied.
    if (file.tooLarge())
        qCWarning(lcSettings).noquote() << kFileName << "is larger than" << kReadLimitBytes
                                        << "bytes, far more than any settings file; only the lines within them were read";
    // Decoded with the same codeset that mnuSaveSet_Click() encodes with, so folder names outside
    // ASCII survive a save and a reload under an unchanged locale.
    return settingPairsOf(QByteArrayView(file.bytes.data(), static_cast<qsizetype>(file.bytes.size())), localeCodeset());
}

void SettingsFile::readSettings()
{
    WindowTarget target(m_languages, m_scheduler);
    const FilePairs file = readSettingsFile();
    m_keepAsOld = !file.understood;
    if (!file.understood)
        tellNotUnderstood(file);
    // Must come before choseLanguage() is asked, since the target learns of a language only while
    // the pairs are applied.
    applySettings(target, file);
    if (!target.choseLanguage())
        tellNoLanguageChosen(file.understood);
}

ChoiceState SettingsFile::currentChoices() const
{
    ChoiceState state;
    state.markedInterval = m_scheduler.state().intervalItem;
    for (const LanguageSlot& slot : kSlots) {
        // Both arrays are filled by slot.index, not by position in kSlots; mnuSaveSet_Click()
        // looks folders up the same way.
        const auto i = static_cast<std::size_t>(slot.index);
        state.inUse[i] = m_languages.isInUse(slot.index);
        state.folderNames[i] = m_languages.folderName(slot.index);
    }
    state.selectedSlot = m_languages.selectedSlot();
    state.languageFolder = m_languages.strLangFolder;
    state.alarmOn = m_scheduler.state().alarmOn;
    state.alarmTime = m_scheduler.state().strAlarmTime;
    state.quietHours = m_scheduler.state().quietHours;
    state.chimeOn = m_scheduler.state().chimeOn;
    return state;
}

SavedChoices SettingsFile::savedChoices() const
{
    return savedChoicesOf(currentChoices());
}

// The checks that need no disk come first, so a refused folder name leaves both the settings file
// and the kept one untouched.
bool SettingsFile::mnuSaveSet_Click()
{
    const SavedChoices choices = savedChoices();
    for (const LanguageSlot& slot : kSlots) {
        const std::optional<QString>& folder = choices.inUse[static_cast<std::size_t>(slot.index)];
        // Keys and values each take one line. A folder named "a", line break, "b" would fill two,
        // and "b" would be read as the next key.
        if (folder && breaksLine(*folder)) {
            tellNotSaved(QStringLiteral("The folder name of %1 holds a line break.").arg(tableText(slot.builtInName)));
            return false;
        }
    }

    const QByteArray codeset = localeCodeset();
    // None when a character does not fit, rather than a substitute being written: a Cyrillic
    // folder name under ISO-8859-1 stops the save here.
    const std::optional<QByteArray> bytes = encodeInCodePage(formatSettings(settingPairs(choices)), codeset);
    if (!bytes) {
        tellNotSaved(QStringLiteral("A folder name holds characters that the character set %1 cannot hold.")
                         .arg(QString::fromLatin1(codeset)));
        return false;
    }

    if (m_keepAsOld) {
        if (const std::optional<QString> failure = keepAsOld()) {
            tellNotSaved(QStringLiteral("%1 was not understood at the start and could not be kept as %2: %3")
                             .arg(kFileName, kOldFileName, *failure));
            return false;
        }
        // Cleared only once the copy exists, so a failed copy is tried again at the next save.
        // Left set, the next save would copy the clock's own new file over the kept one.
        m_keepAsOld = false;
    }
    if (const std::optional<QString> failure = replaceFile(kFileName, *bytes)) {
        tellNotSaved(*failure);
        return false;
    }
    return true;
}

void SettingsFile::tellNotSaved(const QString& reason) const
{
    qCWarning(lcSettings).noquote() << "The settings could not be saved to" << kFileName << "-" << reason;
    QMessageBox box(QMessageBox::Warning, kMessageTitle,
                    QStringLiteral("The settings could not be saved to %1.\n%2").arg(kFileName, reason), QMessageBox::Ok,
                    m_messageParent);
    // Blocks the caller until the user closes the box, while a nested event loop keeps timers
    // running. The log line above is therefore written before the wait.
    box.exec();
}
