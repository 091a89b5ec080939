#include "settings/SettingsFile.h"

#include "core/IntervalTable.h"
#include "core/SettingsText.h"
#include "core/SystemCodePage.h"
#include "core/TableText.h"
#include "languages/LanguageSlots.h"
#include "schedule/Scheduler.h"
#include "settings/SettingsLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QTime>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const QString kFileName = QString::fromLatin1(kSettingsFileName);
const QString kMessageTitle = QStringLiteral("ZEPA103");

[[nodiscard]] QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The folder a new file beside zepa01.ini would be made in refuses it, while
// the file itself (the target, when it is a link) may be written.
[[nodiscard]] bool noNewFileBesideWritableFile()
{
    const QFileInfo target(QFileInfo(kFileName).canonicalFilePath());
    if (target.filePath().isEmpty() || !target.isFile())
        return false;
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray path = QFile::encodeName(target.absoluteFilePath());
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0
        && ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
}

[[nodiscard]] bool writeAllAt(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, std::size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// The file's whole content replaced by the bytes, on disk when it returns.
[[nodiscard]] bool replaceContent(int fd, QByteArrayView bytes)
{
    return writeAllAt(fd, bytes) && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0;
}

// Rewrites zepa01.ini where it stands, for a folder in which no new file can
// be made. Its previous bytes are kept until the new ones are on disk and
// are put back when the rewrite fails; the reason of a failure comes back.
[[nodiscard]] std::optional<QString> rewriteInPlace(const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(kFileName);
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errnoText(errno);
    QByteArray previous;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, off_t(previous.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return errnoText(code);
        }
        if (n == 0)
            break;
        previous.append(chunk, n);
    }
    std::optional<QString> failure;
    if (!replaceContent(fd, bytes)) {
        failure = errnoText(errno);
        if (!replaceContent(fd, previous))
            qCWarning(lcSettings).noquote() << "The previous content of" << kFileName
                                            << "could not be put back either:" << errnoText(errno);
    }
    if (::close(fd) != 0 && !failure)
        failure = errnoText(errno);
    return failure;
}

// The file a save replaces: zepa01.ini, or the end of its chain of links,
// followed as QSaveFile follows it, so that a link is saved through.
[[nodiscard]] QFileInfo savedFile()
{
    QFileInfo file(kFileName);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file;
}

// Where the file system has no unnamed files, a save writes its new content
// under the saved file's name, a dot and six random letters of both cases,
// and renames it over the file once it is whole; a save killed in between
// leaves it there. Six letters in one case are taken for a name a person
// gave a copy ("zepa01.ini.backup") and left alone, at the cost of the few
// leftovers whose random letters fell in one case.
[[nodiscard]] bool isSaveLeftoverName(QStringView name, QStringView savedName)
{
    constexpr qsizetype kRandomLetters = 6;
    if (name.size() != savedName.size() + 1 + kRandomLetters || !name.startsWith(savedName)
        || name[savedName.size()] != u'.')
        return false;
    const QStringView letters = name.last(kRandomLetters);
    const auto lower = [](QChar c) { return c >= u'a' && c <= u'z'; };
    const auto upper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    return std::all_of(letters.begin(), letters.end(), [&](QChar c) { return lower(c) || upper(c); })
        && std::any_of(letters.begin(), letters.end(), lower) && std::any_of(letters.begin(), letters.end(), upper);
}

// A save in progress, of this clock or of another one in the same folder,
// touches its file well within this time.
constexpr qint64 kLeftoverAgeSeconds = 60;

// Removes the files that killed saves left beside the saved file: plain
// files of this user, named as a save names them and untouched for a
// minute. Nothing else is touched.
void removeSaveLeftovers(const QFileInfo& saved)
{
    const QDir folder = saved.absoluteDir();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (!isSaveLeftoverName(entry.fileName(), saved.fileName()) || entry.ownerId() != ::geteuid()
            || entry.lastModified().secsTo(now) < kLeftoverAgeSeconds)
            continue;
        if (QFile::remove(entry.filePath()))
            qCDebug(lcSettings).noquote() << "Removed" << entry.filePath() << "that an interrupted save left";
        else
            qCDebug(lcSettings).noquote() << "Could not remove" << entry.filePath() << "that an interrupted save left";
    }
}

// A short write leaves the device with no better text than an unknown error.
[[nodiscard]] QString writeFailure(const QFileDevice& file, int code)
{
    return code != 0 ? errnoText(code) : file.errorString();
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
    void selectSlot(int slot) override
    {
        m_choseLanguage = true;
        m_languages.selectSlot(slot);
    }
    void clickAlarmOn() override { m_scheduler.mnuAlarmOn_Click(); }
    void restoreAlarmTime(const QTime& time) override { m_scheduler.restoreAlarmTime(time); }

    [[nodiscard]] bool choseLanguage() const { return m_choseLanguage; }

private:
    LanguageSlots& m_languages;
    Scheduler& m_scheduler;
    bool m_choseLanguage = false;
};

// Without a language the clock has no voice folder, and every press of Time
// and every announcement is silent: the user is told why, once, at start-up.
void tellNoLanguageChosen()
{
    const QFileInfo file(kFileName);
    const QString where = file.exists() || file.isSymLink()
        ? QStringLiteral("%1 in %2 names none").arg(kFileName, QDir::currentPath())
        : QStringLiteral("there is no %1 in %2").arg(kFileName, QDir::currentPath());
    qCWarning(lcSettings).noquote() << QStringLiteral(
        "no language is chosen (%1), so the clock will be silent; zepatone-start prepares a folder with a voice "
        "for each built-in language and settings that choose English, or put a language in use in File > Language "
        "Set and choose it in the Language menu")
                                           .arg(where);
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
    if (file.tooLarge())
        qCWarning(lcSettings).noquote() << kFileName << "is larger than" << kReadLimitBytes
                                        << "bytes, far more than any settings file; only the lines within them were read";
    return settingPairsOf(QByteArrayView(file.bytes.data(), static_cast<qsizetype>(file.bytes.size())), localeCodeset());
}

void SettingsFile::readSettings()
{
    WindowTarget target(m_languages, m_scheduler);
    applySettings(target, readSettingsFile());
    if (!target.choseLanguage())
        tellNoLanguageChosen();
}

ChoiceState SettingsFile::currentChoices() const
{
    ChoiceState state;
    state.markedInterval = m_scheduler.state().intervalItem;
    for (const LanguageSlot& slot : kSlots) {
        const auto i = static_cast<std::size_t>(slot.index);
        state.inUse[i] = m_languages.isInUse(slot.index);
        state.folderNames[i] = m_languages.folderName(slot.index);
    }
    state.selectedSlot = m_languages.selectedSlot();
    state.languageFolder = m_languages.strLangFolder;
    state.alarmOn = m_scheduler.state().alarmOn;
    state.alarmTime = m_scheduler.state().strAlarmTime;
    return state;
}

SavedChoices SettingsFile::savedChoices() const
{
    return savedChoicesOf(currentChoices());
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

    removeSaveLeftovers(savedFile());
    // The new file takes the old one's place only once it is written whole.
    QSaveFile file(kFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (noNewFileBesideWritableFile()) {
            if (const std::optional<QString> failure = rewriteInPlace(*bytes)) {
                tellNotSaved(*failure);
                return false;
            }
            return true;
        }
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
    qCWarning(lcSettings).noquote() << "The settings could not be saved to" << kFileName << "-" << reason;
    QMessageBox box(QMessageBox::Warning, kMessageTitle,
                    QStringLiteral("The settings could not be saved to %1.\n%2").arg(kFileName, reason), QMessageBox::Ok,
                    m_messageParent);
    box.exec();
}
