#include "settings/FileReplacement.h"

#include "settings/SettingsLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

[[nodiscard]] QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The folder a new file beside the file would be made in refuses it, while
// the file itself (the target, when it is a link) may be written.
[[nodiscard]] bool noNewFileBesideWritableFile(const QString& fileName)
{
    const QFileInfo target(QFileInfo(fileName).canonicalFilePath());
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

// Rewrites the file where it stands, for a folder in which no new file can
// be made. Its previous bytes are kept until the new ones are on disk and
// are put back when the rewrite fails; the reason of a failure comes back.
[[nodiscard]] std::optional<QString> rewriteInPlace(const QString& fileName, const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(fileName);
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
        if (!replaceContent(fd, previous)) {
            const QString why = errnoText(errno);
            qCWarning(lcSettings).noquote() << "The previous content of" << fileName << "could not be put back either:" << why;
        }
    }
    if (::close(fd) != 0 && !failure)
        failure = errnoText(errno);
    return failure;
}

// The file a replacement writes: the file, or the end of its chain of links,
// followed as QSaveFile follows it, so that a link is written through.
[[nodiscard]] QFileInfo replacedFile(const QString& fileName)
{
    QFileInfo file(fileName);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file;
}

// Removes the files that killed replacements left beside the replaced
// file: plain files of this user, named as a replacement names them and
// untouched for a minute. Nothing else is touched.
void removeLeftovers(const QFileInfo& replaced)
{
    const QDir folder = replaced.absoluteDir();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (!isReplacementLeftoverName(entry.fileName(), replaced.fileName()) || entry.ownerId() != ::geteuid()
            || entry.lastModified().secsTo(now) < kLeftoverAgeSeconds)
            continue;
        if (QFile::remove(entry.filePath()))
            qCDebug(lcSettings).noquote() << "Removed" << entry.filePath() << "that an interrupted save left";
        else
            qCDebug(lcSettings).noquote() << "Could not remove" << entry.filePath() << "that an interrupted save left";
    }
}

// Why the system refuses to write the file, or a new one beside it, in its
// own words ("Read-only file system", "Permission denied"); none when it
// does not refuse, and another reason is Qt's to tell.
[[nodiscard]] std::optional<QString> systemRefusal(const QString& fileName)
{
    const QFileInfo target = replacedFile(fileName);
    const QByteArray path = QFile::encodeName(target.absoluteFilePath());
    if (target.exists() && ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        return errnoText(errno);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0)
        return errnoText(errno);
    return std::nullopt;
}

// A short write leaves the device with no better text than an unknown error.
[[nodiscard]] QString writeFailure(const QFileDevice& file, int code)
{
    return code != 0 ? errnoText(code) : file.errorString();
}

} // namespace

bool isReplacementLeftoverName(QStringView name, QStringView fileName)
{
    constexpr qsizetype kRandomLetters = 6;
    if (name.size() != fileName.size() + 1 + kRandomLetters || !name.startsWith(fileName) || name[fileName.size()] != u'.')
        return false;
    const QStringView letters = name.last(kRandomLetters);
    const auto lower = [](QChar c) { return c >= u'a' && c <= u'z'; };
    const auto upper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    return std::all_of(letters.begin(), letters.end(), [&](QChar c) { return lower(c) || upper(c); })
        && std::any_of(letters.begin(), letters.end(), lower) && std::any_of(letters.begin(), letters.end(), upper);
}

std::optional<QString> replaceFile(const QString& fileName, const QByteArray& bytes)
{
    removeLeftovers(replacedFile(fileName));
    // The new file takes the old one's place only once it is written whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (noNewFileBesideWritableFile(fileName))
            return rewriteInPlace(fileName, bytes);
        // Qt says only that the file is not writable.
        return systemRefusal(fileName).value_or(file.errorString());
    }
    // QSaveFile::commit() overlooks a write that falls short while its buffer
    // is flushed, and would put the cut-off file in place; nor does it heed
    // a failed sync. Both are checked here first.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString reason = writeFailure(file, errno);
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}
