/*
 * Changes the current folder of the whole process, so objects of this class must be destroyed in
 * the reverse order of their making.
 */
#include "tests/support/WorkDir.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WorkDir::WorkDir()
    : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

WorkDir::~WorkDir()
{
    // Goes back before m_dir is destroyed and removes the folder.
    QDir::setCurrent(m_previous);
}

void WorkDir::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString full = filePath(name);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray WorkDir::readFile(const QString& name) const
{
    QFile file(filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WorkDir::makeFolder(const QString& name) const
{
    QDir(m_dir.path()).mkpath(name);
}

void writeByBytes(const QByteArray& path, const QByteArray& content)
{
    // Makes each parent in turn: for "a/b/f" first "a", then "a/b". A folder that exists already
    // makes mkdir fail, which does no harm here.
    for (qsizetype slash = path.indexOf('/'); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // On failure this returns from this function only; the calling test goes on, marked as failed.
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, content.constData(), std::size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}
