#include "core/PathLookup.h"

#include "core/FolderName.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The look-up works on the bytes the file system names entries by, so that
// a folder whose name is no UTF-8 (kept in the text as FolderName.h says) is
// found as well as any other.

namespace {

[[nodiscard]] bool exists(const QByteArray& path)
{
    struct stat info {};
    return ::stat(path.isEmpty() ? "." : path.constData(), &info) == 0;
}

[[nodiscard]] QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

[[nodiscard]] QByteArray entryMatchingIgnoringCase(const QByteArray& folder, const QByteArray& name)
{
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir)
        return {};
    const QString wanted = folderNameFromBytes(name);
    QByteArray best;
    QString bestName;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        const QString candidate = folderNameFromBytes(bytes);
        if (candidate.compare(wanted, Qt::CaseInsensitive) == 0 && (best.isEmpty() || candidate < bestName)) {
            best = bytes;
            bestName = candidate;
        }
    }
    ::closedir(dir);
    return best;
}

// Qt opens files by UTF-8 names, so a folder whose name is no UTF-8 is
// reached through a handle held open on it: "/proc/self/fd/N" is that
// folder. A handle is reused while the name still leads to the same folder;
// the oldest are let go beyond a few.
[[nodiscard]] int heldFolder(const QByteArray& folder)
{
    struct Held {
        int fd;
        dev_t device;
        ino_t inode;
    };
    static std::mutex lock;
    static std::vector<Held> held;
    constexpr std::size_t kMostHeld = 16;

    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return -1;
    const std::lock_guard guard(lock);
    for (const Held& h : held)
        if (h.device == info.st_dev && h.inode == info.st_ino)
            return h.fd;
    const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (held.size() == kMostHeld) {
        ::close(held.front().fd);
        held.erase(held.begin());
    }
    held.push_back({fd, info.st_dev, info.st_ino});
    return fd;
}

// A path Qt can open for the resolved bytes.
[[nodiscard]] QString openablePath(const QByteArray& resolved)
{
    const QString text = folderNameFromBytes(resolved);
    if (text.toUtf8() == resolved)
        return text;
    const qsizetype slash = resolved.lastIndexOf('/');
    const QString file = folderNameFromBytes(resolved.mid(slash + 1));
    if (slash <= 0 || file.toUtf8() != resolved.mid(slash + 1))
        return text;
    const int fd = heldFolder(resolved.left(slash));
    if (fd < 0)
        return text;
    return QStringLiteral("/proc/self/fd/%1/").arg(fd) + file;
}

} // namespace

QString resolvePathIgnoringCase(const QString& path)
{
    const QString asWritten = QDir::fromNativeSeparators(path);
    if (asWritten.isEmpty())
        return asWritten;
    const QByteArray bytes = folderNameBytes(asWritten);
    if (exists(bytes))
        return openablePath(bytes);

    QByteArray resolved = bytes.startsWith('/') ? QByteArray("/") : QByteArray();
    for (const QByteArray& part : bytes.split('/')) {
        if (part.isEmpty())
            continue;
        const QByteArray exact = joined(resolved, part);
        if (part == "." || part == ".." || exists(exact)) {
            resolved = exact;
            continue;
        }
        const QByteArray match = entryMatchingIgnoringCase(resolved, part);
        if (match.isEmpty())
            return asWritten;
        resolved = joined(resolved, match);
    }
    return openablePath(resolved);
}
