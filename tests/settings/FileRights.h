#pragma once

// What the settings tests write files under: a full disk, a folder's
// permissions, and a user whom permissions bind.

#include <QFile>
#include <QString>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Lowers the largest file size this process may write, as a full disk
// would stop the write, for root as well.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    [[nodiscard]] bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

// Gives the working folder back its permissions, so that it can be removed.
class FolderMode final {
public:
    FolderMode(const QString& path, mode_t mode)
        : m_path(QFile::encodeName(path))
    {
        struct stat info {};
        stat(m_path.constData(), &info);
        m_previous = info.st_mode & 07777;
        chmod(m_path.constData(), mode);
    }
    ~FolderMode() { chmod(m_path.constData(), m_previous); }
    FolderMode(const FolderMode&) = delete;
    FolderMode& operator=(const FolderMode&) = delete;

private:
    QByteArray m_path;
    mode_t m_previous = 0;
};

// While it lives, the test runs with the rights of a user who owns nothing
// here when it runs as root (as in CI), so that the permissions of folders
// and files bind it as they bind a user.
class WithoutRootRights final {
public:
    static constexpr uid_t kNobody = 65534;

    WithoutRootRights()
    {
        if (geteuid() != 0)
            return;
        if (setegid(kNobody) != 0)
            return;
        if (seteuid(kNobody) != 0) {
            if (setegid(0) != 0)
                qFatal("could not take back the root group");
            return;
        }
        m_switched = true;
    }
    ~WithoutRootRights()
    {
        // The rest of the run depends on root's rights coming back.
        if (m_switched && (seteuid(0) != 0 || setegid(0) != 0))
            qFatal("could not take back root's rights");
    }
    WithoutRootRights(const WithoutRootRights&) = delete;
    WithoutRootRights& operator=(const WithoutRootRights&) = delete;

    // Why permissions still do not bind, for a skipped case.
    [[nodiscard]] QString whyNot() const
    {
        if (geteuid() == 0)
            return QStringLiteral("Running as root, and the rights of user %1 could not be taken").arg(kNobody);
        return QStringLiteral("This user (uid %1) is not bound by folder and file permissions").arg(geteuid());
    }

private:
    bool m_switched = false;
};
