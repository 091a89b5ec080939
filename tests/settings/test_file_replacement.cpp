// Replacing a file's content safely, as a save of the settings does it: the
// new content whole or the old one, whatever fails, with the reason in the
// system's words; a link written through; a folder where no new file can be
// made; and what killed replacements left behind.

#include "settings/FileReplacement.h"
#include "tests/settings/FileRights.h"
#include "tests/support/WorkDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A relative name: the links are made and the replacement is called with it as it stands, so the
// cases depend on the current folder being the work folder.
const QString kFile = QStringLiteral("zepa01.ini");
// 66 bytes four times over, 264 in all, against the 21 of kNew; a replacement in place that did
// not cut the file would leave old lines behind the new ones.
const QByteArray kOld = QByteArray("*TimeInterval\r\n15min\r\n; the old content, longer than the new one\r\n").repeated(4);
const QByteArray kNew = QByteArray("*TimeInterval\r\n1min\r\n");

// Hidden and System bring in dot files and links that lead nowhere, so a leftover of either sort
// shows up in a comparison.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The outcome of a replacement made in a child process, in a mount of its
// own: a file system that was mounted read-only once the file was on it.
struct ChildOutcome {
    bool ran = false;     // false: no mount could be made here (the reason is in `reason`)
    bool replaced = false;
    QString reason;
    QByteArray content;   // the file afterwards
};

// A pipe may take fewer bytes than offered, so the rest is offered again. An error ends it
// quietly, and the reader then gets a shorter text.
void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

// The whole line goes out in one write, as the kernel wants for an id map; a partial write counts
// as failure.
bool writeMap(const char* path, const std::string& line)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    ::close(fd);
    return done;
}

// A mount namespace of the child's own, with a user namespace for it where
// the test does not run as root.
bool ownMounts()
{
    // Both ids are read before unshare: in a new user namespace they have no mapping yet and would
    // read as the overflow id.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // Making every mount private keeps what is mounted next from spreading to the namespace the
    // tests run in.
    if (uid == 0)
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    // Without "deny" here the kernel refuses an unprivileged process its gid_map. The result is
    // not looked at, because a refusal shows in the gid_map write below.
    writeMap("/proc/self/setgroups", "deny");
    // With uid 1000 the line is "0 1000 1": one id, 0 inside standing for 1000 outside.
    return writeMap("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        && writeMap("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Forks, because a change of namespace lasts as long as the process does. The child mounts,
// replaces and reports through a pipe; the parent reads to the end, collects the child and takes
// the text apart.
ChildOutcome replaceOnReadOnlyFileSystem(const QString& folder)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {false, false, QStringLiteral("no pipe"), {}};
    const QByteArray mountPoint = QFile::encodeName(folder);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // Line 1: "ran" or why not; line 2: "replaced" or the reason; then the content.
        std::string said;
        // The new file system covers the folder in the child's namespace only, so the parent's
        // folder stays as it was and nothing has to be unmounted.
        if (!ownMounts() || ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0) {
            said = std::string("no mount of its own here: ") + std::strerror(errno) + "\n";
        } else {
            // The old content has to be there before the remount. Closing comes first too: it
            // flushes what QFile buffers, and a file still open for writing would make the
            // read-only remount fail as busy.
            const QString file = folder + u'/' + kFile;
            QFile old(file);
            const bool written = old.open(QIODevice::WriteOnly) && old.write(kOld) == kOld.size();
            old.close();
            if (!written
                || ::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                said = std::string("no read-only mount here: ") + std::strerror(errno) + "\n";
            } else {
                const std::optional<QString> failure = replaceFile(file, kNew);
                QFile after(file);
                (void)after.open(QIODevice::ReadOnly);
                said = "ran\n" + (failure ? failure->toStdString() : std::string("replaced")) + "\n" + after.readAll().toStdString();
            }
        }
        // Leaving by _exit keeps the child from running the exit handlers and destructors it
        // inherited, such as the one of the caller's work folder.
        writeAll(pipeEnds[1], said);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // The parent has closed its own write end, so read returns 0 once the child is gone; with that
    // end open the loop would wait forever.
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        said.append(buffer, n);
    }
    ::close(pipeEnds[0]);
    // Waiting comes after reading: a child blocked on a full pipe would never exit.
    int status = 0;
    ::waitpid(child, &status, 0);
    // For "ran\nreplaced\n..." the line ends are at 3 and 12, so the result is the 8 bytes from 4
    // and the content starts at 13. Content may hold further line ends, as just the first two are
    // looked for.
    const qsizetype first = said.indexOf('\n');
    if (first < 0 || said.left(first) != "ran")
        return {false, false, QString::fromLocal8Bit(said.left(first)), {}};
    const qsizetype second = said.indexOf('\n', first + 1);
    const QString result = QString::fromLocal8Bit(said.mid(first + 1, second - first - 1));
    return {true, result == QLatin1String("replaced"), result == QLatin1String("replaced") ? QString() : result,
            said.mid(second + 1)};
}

} // namespace

class TestFileReplacement final : public QObject {
    Q_OBJECT

private slots:
    void replaces_data();
    void replaces();
    void readOnlyFileSystemIsToldInTheSystemsWords();
    void removesWhatKilledReplacementsLeft_data();
    void removesWhatKilledReplacementsLeft();
};

// The word in "what" steers replaces(): a start of "locked" takes write permission from the
// folder, an end of "full" sets the size limit, and "locked full" does both. A new row has to keep
// to this.
void TestFileReplacement::replaces_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("reason"); // a pattern of the reason, when it is not replaced

    QTest::addRow("a file that is not there yet") << "new" << true << "";
    QTest::addRow("a longer file, of which nothing stays") << "file" << true << "";
    QTest::addRow("a link, written at its target") << "link" << true << "";
    QTest::addRow("a chain of links") << "chain" << true << "";
    QTest::addRow("a folder where no new file can be made: in place") << "locked" << true << "";
    QTest::addRow("in place through a link") << "locked link" << true << "";
    QTest::addRow("a folder of that name") << "folder" << false << ".+";
    // The disk is played by a file size limit, hence the words for a file too large and not those
    // for a full device.
    QTest::addRow("a disk that fills up") << "full" << false << "^File too large$";
    QTest::addRow("in place on a disk that fills up: the old bytes back") << "locked full" << false << "^File too large$";
    QTest::addRow("a read-only file in a read-only folder") << "read-only" << false << "^Permission denied$";
}

void TestFileReplacement::replaces()
{
    QFETCH(QString, what);
    QFETCH(bool, replaced);
    QFETCH(QString, reason);

    const WorkDir dir;
    const bool throughLink = what == QLatin1String("link") || what == QLatin1String("chain") || what == QLatin1String("locked link");
    // Where the content lies: beside the name, or in a folder the links lead to.
    const QString target = throughLink ? QStringLiteral("real/settings.txt") : kFile;
    if (throughLink) {
        dir.makeFolder(QStringLiteral("real"));
        if (what == QLatin1String("chain")) {
            // A relative link target counts from the link's own folder: the name leads to
            // "middle", and that to the file in "real".
            QVERIFY(QFile::link(QStringLiteral("real/settings.txt"), QStringLiteral("middle")));
            QVERIFY(QFile::link(QStringLiteral("middle"), kFile));
        } else {
            QVERIFY(QFile::link(target, kFile));
        }
    }
    if (what == QLatin1String("folder"))
        dir.makeFolder(kFile);
    else if (what != QLatin1String("new"))
        dir.writeFile(target, kOld);
    const QString targetFolder = QFileInfo(dir.filePath(target)).absolutePath();
    // The target's folder is added for links alone; otherwise it is the work folder itself and
    // would be listed twice.
    const auto allEntries = [&] {
        QStringList all = entries(dir.path());
        if (throughLink)
            all += entries(targetFolder);
        all.sort();
        return all;
    };
    const QStringList before = allEntries();
    // A disk that fills up stops a content longer than the old one.
    const bool full = what.endsWith(QLatin1String("full"));
    // 264 + 21 = 285 bytes for the full disk.
    const QByteArray bytes = full ? kOld + kNew : kNew;

    // The order of these four matters when a check or a skip returns early: they are destroyed
    // from the last to the first, so the size limit goes and root's rights come back before the
    // folders get their permissions back.
    std::unique_ptr<FolderMode> outer;
    std::unique_ptr<FolderMode> locked;
    std::unique_ptr<WithoutRootRights> unprivileged;
    std::unique_ptr<FileSizeLimit> limit;
    if (what.startsWith(QLatin1String("locked")) || what == QLatin1String("read-only")) {
        // In a locked folder the file stays writable for everyone, which leaves writing in place
        // as the way; 0444 closes that one too.
        const mode_t fileMode = what == QLatin1String("read-only") ? 0444 : 0666;
        QCOMPARE(chmod(QFile::encodeName(dir.filePath(target)).constData(), fileMode), 0);
        locked = std::make_unique<FolderMode>(targetFolder, 0555);
        // The user switched to must still be able to pass through the work folder to reach the
        // link and its target.
        if (throughLink)
            outer = std::make_unique<FolderMode>(dir.path(), 0755);
        // Taken last, since changing the modes above needs the rights of the owner or root.
        unprivileged = std::make_unique<WithoutRootRights>();
        // If a file can be made here all the same, permissions do not bind this user and the case
        // would prove nothing.
        if (QFile probe(targetFolder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP(qPrintable(unprivileged->whyNot()));
        }
    }
    if (full) {
        // 264 + 16 = 280 bytes: the 285 new ones do not fit, while the 264 old ones can still be
        // written back.
        limit = std::make_unique<FileSizeLimit>(rlim_t(kOld.size() + 16));
        QVERIFY(limit->active());
    }

    const std::optional<QString> failure = replaceFile(kFile, bytes);
    // Lifted before any check, as the limit holds for the whole process, and in the reverse of the
    // order taken.
    limit.reset();
    unprivileged.reset();
    locked.reset();
    outer.reset();

    QCOMPARE(!failure.has_value(), replaced);
    if (failure)
        QVERIFY2(QRegularExpression(reason).match(*failure).hasMatch(), qPrintable(*failure));
    if (what == QLatin1String("folder"))
        QVERIFY(QFileInfo(kFile).isDir());
    else
        QCOMPARE(dir.readFile(target), replaced ? bytes : kOld);
    // Renaming a new file over the link itself would have turned it into a plain file.
    if (throughLink)
        QVERIFY(QFileInfo(kFile).isSymLink());
    // Nothing beside it: no new file half written, no copy.
    QStringList expected = before;
    if (what == QLatin1String("new"))
        expected << kFile;
    expected.sort();
    QCOMPARE(allEntries(), expected);
}

// A file system mounted read-only: its own words, not that the file is not
// writable.
void TestFileReplacement::readOnlyFileSystemIsToldInTheSystemsWords()
{
    const WorkDir dir;
    dir.makeFolder(QStringLiteral("mounted"));
    const ChildOutcome outcome = replaceOnReadOnlyFileSystem(dir.filePath(QStringLiteral("mounted")));
    if (!outcome.ran)
        QSKIP(qPrintable(outcome.reason));
    QVERIFY(!outcome.replaced);
    // Compared with strerror and not a fixed text, so the case holds in whatever language the
    // system speaks.
    QCOMPARE(outcome.reason, QString::fromLocal8Bit(std::strerror(EROFS)));
    QCOMPARE(outcome.content, kOld);
}

void TestFileReplacement::removesWhatKilledReplacementsLeft_data()
{
    QTest::addColumn<QString>("replaced"); // the file zepa01.ini is, or links to
    QTest::addColumn<QString>("entry");    // what lies in the folder
    QTest::addColumn<QString>("kind");     // "file", "folder", or "link" to an old file
    QTest::addColumn<int>("ageSeconds");   // since it was last written
    QTest::addColumn<bool>("removed");

    const QString file = kFile;
    // 61 s and 50 s stand on either side of the minute; the 10 s to spare keep a slow run from
    // ageing the younger file past it.
    QTest::addRow("a replacement's file untouched for over a minute") << file << "zepa01.ini.qWeRtY" << "file" << 61 << true;
    QTest::addRow("one of a day ago") << file << "zepa01.ini.AbCdEF" << "file" << 86400 << true;
    QTest::addRow("one touched 50 s ago may be a replacement under way") << file << "zepa01.ini.qWeRtY" << "file" << 50 << false;
    QTest::addRow("one dated ahead of the clock") << file << "zepa01.ini.qWeRtY" << "file" << -3600 << false;
    // From here on the age is an hour, well past the minute, so the name or the kind of the entry
    // alone decides.
    QTest::addRow("a digit among the letters") << file << "zepa01.ini.qWeRt1" << "file" << 3600 << false;
    QTest::addRow("five letters") << file << "zepa01.ini.qWeRt" << "file" << 3600 << false;
    QTest::addRow("seven letters") << file << "zepa01.ini.qWeRtYu" << "file" << 3600 << false;
    QTest::addRow("six letters in one case, as a person names a copy") << file << "zepa01.ini.backup" << "file" << 3600 << false;
    QTest::addRow("six capitals") << file << "zepa01.ini.BACKUP" << "file" << 3600 << false;
    QTest::addRow("another separator") << file << "zepa01.ini-qWeRtY" << "file" << 3600 << false;
    QTest::addRow("another case") << file << "ZEPA01.INI.qWeRtY" << "file" << 3600 << false;
    QTest::addRow("another file's") << file << "zepa02.ini.qWeRtY" << "file" << 3600 << false;
    QTest::addRow("a folder of that name") << file << "zepa01.ini.qWeRtY" << "folder" << 3600 << false;
    QTest::addRow("a link of that name") << file << "zepa01.ini.qWeRtY" << "link" << 3600 << false;
    QTest::addRow("a replacement through a link leaves its file beside the target")
        << "real/settings.txt" << "real/settings.txt.qWeRtY" << "file" << 3600 << true;
    QTest::addRow("a replacement through a link leaves nothing beside the link")
        << "real/settings.txt" << "zepa01.ini.qWeRtY" << "file" << 3600 << false;
}

// A replacement killed between writing and renaming leaves its new file;
// the next one removes it, and only what a replacement names so and no
// longer writes.
void TestFileReplacement::removesWhatKilledReplacementsLeft()
{
    QFETCH(QString, replaced);
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    const WorkDir dir;
    dir.writeFile(replaced, kOld);
    if (replaced != kFile)
        QVERIFY(QFile::link(replaced, kFile));
    // Serves as the target in the link row, and in all rows as a bystander whose content must
    // survive.
    dir.writeFile(QStringLiteral("old.txt"), "not the settings");
    if (kind == QLatin1String("folder"))
        dir.makeFolder(entry);
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("old.txt"), entry));
    else
        dir.writeFile(entry, "*TimeInterval\r\n1min\r\n");
    const qint64 writtenAt = QDateTime::currentSecsSinceEpoch() - ageSeconds;
    // lutimes sets the time of a link itself, not of its target. Ageing both means that a link is
    // old whichever of the two is looked at, so youth cannot be what saves it.
    for (const QString& aged : {entry, QStringLiteral("old.txt")}) {
        const timeval times[2]{{writtenAt, 0}, {writtenAt, 0}};
        QCOMPARE(::lutimes(QFile::encodeName(aged).constData(), times), 0);
    }

    // An empty optional means success: the cleaning up must not turn into a failure of the
    // replacement.
    QCOMPARE(replaceFile(kFile, kNew), std::optional<QString>());

    // exists() follows links and is false for one whose target is gone, so isSymLink() is asked as
    // well.
    QCOMPARE(QFileInfo::exists(entry) || QFileInfo(entry).isSymLink(), !removed);
    QCOMPARE(dir.readFile(replaced), kNew);
    QVERIFY(QFileInfo(kFile).isSymLink() == (replaced != kFile));
    QCOMPARE(dir.readFile(QStringLiteral("old.txt")), QByteArray("not the settings"));
}

QTEST_GUILESS_MAIN(TestFileReplacement)
#include "test_file_replacement.moc"
