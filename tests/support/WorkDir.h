#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh working folder made current for one test case, and put back when
// the case ends.
class WorkDir final {
public:
    WorkDir();
    ~WorkDir();

    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return m_dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    [[nodiscard]] QByteArray readFile(const QString& name) const;
    void makeFolder(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Writes a file whose path, relative to the current folder, is given as
// bytes: names that are no UTF-8, which Qt cannot make. Makes the folders on
// the way.
void writeByBytes(const QByteArray& path, const QByteArray& content);
