#include "tools/PackWriter.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

bool replaceFile(const QString& path, const QByteArray& bytes, QString& error)
{
    const QFileInfo target(path);
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        error = file.errorString();
        return false;
    }
    // Written past Qt's buffer, whose failed flush tells no reason: a full
    // disk is told as the system tells it.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file.handle(), bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        done += n;
    }
    // rename() replaces the directory entry itself; a link there is not followed.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    file.setAutoRemove(false);
    // Created for the owner only; a clip is for anyone who may read the folder.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}
