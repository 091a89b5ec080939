/*
 * Installs the finished build into a temporary folder through CMake and checks the result as a
 * user's system would meet it: programs, icons, manual pages, desktop entry, software-centre
 * metadata and package documents. initTestCase() does that install before the other tests, which
 * then look up their files below the shared prefix and leave it unchanged. Outside programs such
 * as ldd, man and the validators go through one helper that turns a process into an exit code and
 * two texts. The tests do not depend on one another's results, but they all need the install to
 * have succeeded.
 */
#include <QFile>
#include <QMap>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// The result of a finished process. The exit code stays -1 with both texts empty when the program
// did not start, crashed or ran too long, so a comparison with any expected code fails.
struct Run {
    int exitCode = -1;
    QString output;
    QString error;
};

// Runs a program to its end, blocking for at most 60 seconds. The arguments go as a list with no
// shell between, so spaces in a temporary path need no quoting.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    // waitForFinished() also returns false when the program could not be started. The exit status
    // is asked as well because the exit code of a crashed process means nothing.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.error = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// These names make the rows both for the programs and for their manual pages: a program added here
// must also install a page in section 1.
const QStringList kPrograms{QStringLiteral("zepatone"), QStringLiteral("zepatone-start"), QStringLiteral("zepatone-voice")};
// Every size here needs its own PNG, and the desktop entry's icon name is looked up in all of them
// too.
const QList<int> kIconSizes{16, 32, 48, 64, 128, 256};

} // namespace

// Qt Test calls the private slots in the order they are declared, initTestCase() first. A slot
// ending in _data fills the rows for the slot of the same name without that ending.
class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programs_data();
    void programs();
    void ownPrograms_data();
    void ownPrograms();
    void installedClockStarts();
    void icons_data();
    void icons();
    void scalableIcon();
    void manualPages_data() { programs_data(); }
    void manualPages();
    void desktopEntry();
    void appStreamMetadata();
    void packageDocuments();

private:
    // The path must be relative to the prefix, such as "bin/zepatone": QTemporaryDir::filePath()
    // refuses an absolute one and returns an empty string.
    [[nodiscard]] QString installed(const QString& path) const { return m_prefix.filePath(path); }

    // Made with the test object and deleted with it, so the installed tree lasts through all the
    // tests.
    QTemporaryDir m_prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // The prefix given here replaces the one the build was configured with, so nothing is written
    // to the system. `cmake --install` does not build: the build folder must be complete
    // beforehand.
    const Run install = run(QStringLiteral(ZEPA_CMAKE), {QStringLiteral("--install"), QStringLiteral(ZEPA_BUILD_DIR),
                                                         QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.error));
}

void TestInstall::programs_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : kPrograms)
        QTest::addRow("%s", qPrintable(name)) << name;
}

void TestInstall::programs()
{
    QFETCH(QString, name);
    const QFileInfo program(installed(QStringLiteral("bin/") + name));
    QVERIFY2(program.isFile(), qPrintable(program.filePath()));
    QVERIFY(program.isExecutable());
}

void TestInstall::ownPrograms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("notLoaded"); // libraries the program must not load
    // Bare names without a version, looked for as parts of ldd's output: "libQt6Core" matches
    // "libQt6Core.so.6". As ldd also lists what the libraries themselves need, one drawn in
    // indirectly counts too.
    const QStringList qt{"libQt6Core", "libQt6Gui", "libQt6Widgets", "libQt6DBus", "libSDL2"};
    QTest::addRow("bin/zepatone") << QStringLiteral("bin/zepatone") << qt;
    // The clock's program may load anything, so its list is empty and only its presence and a
    // successful ldd are checked.
    QTest::addRow("zepatone-clock") << QStringLiteral("libexec/zepatone/zepatone-clock") << QStringList();
}

// `zepatone` speaks once by itself or starts the clock's program, kept out
// of the path; it loads nothing of Qt, whose loading alone takes longer
// than the sound server takes to start a clip.
void TestInstall::ownPrograms()
{
    QFETCH(QString, name);
    QFETCH(QStringList, notLoaded);
    const QFileInfo program(installed(name));
    QVERIFY2(program.isFile() && program.isExecutable(), qPrintable(program.filePath()));
    const Run ldd = run(QStringLiteral("ldd"), {program.filePath()});
    // ldd fails on a file that is not a dynamic executable; without this check, its output would
    // name none of the libraries and the loop below would pass.
    QCOMPARE(ldd.exitCode, 0);
    for (const QString& library : notLoaded)
        QVERIFY2(!ldd.output.contains(library), qPrintable(library + QStringLiteral(" in ") + ldd.output));
}

// The installed `zepatone` finds the clock's program where the installation
// put it, and hands it the arguments.
void TestInstall::installedClockStarts()
{
    const Run version = run(installed(QStringLiteral("bin/zepatone")), {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(version.output.startsWith(QLatin1String("zepatone ")), qPrintable(version.output + version.error));
    // An option misspelt on purpose: the refusal has to come back to the caller as exit code 2.
    const Run refused = run(installed(QStringLiteral("bin/zepatone")), {QStringLiteral("--speek")});
    QCOMPARE(refused.exitCode, 2);

    // Copied away from its installation it has nothing to start.
    QTemporaryDir alone;
    QVERIFY(alone.isValid());
    const QString copy = alone.filePath(QStringLiteral("zepatone"));
    QVERIFY(QFile::copy(installed(QStringLiteral("bin/zepatone")), copy));
    const Run lost = run(copy, {QStringLiteral("--version")});
    // This code also proves that the copy itself ran: had it not started, run() would have left
    // -1.
    QCOMPARE(lost.exitCode, 127);
    QVERIFY2(lost.error.contains(QLatin1String("zepatone-clock")), qPrintable(lost.error));
}

void TestInstall::icons_data()
{
    QTest::addColumn<int>("size");
    for (int size : kIconSizes)
        QTest::addRow("%dx%d", size, size) << size;
}

// Each image lies in the folder of its own size, as a theme finds it, and
// shows something: a transparent corner and an opaque middle.
void TestInstall::icons()
{
    QFETCH(int, size);
    // Both %1 are replaced by the one arg(): 48 gives "48x48".
    const QString path = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/zepatone.png").arg(size));
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(size, size));
    // The bottom left corner. An image without an alpha channel reports 255 everywhere and fails
    // here.
    QCOMPARE(qAlpha(image.pixel(0, size - 1)), 0);
    // A point a little left of the centre, scaled from a 32-pixel grid: (7, 8) at size 16, (112,
    // 128) at 256. The multiplication comes first, since 14 / 32 in whole numbers is 0.
    QCOMPARE(qAlpha(image.pixel(size * 14 / 32, size / 2)), 255);
}

void TestInstall::scalableIcon()
{
    QFile drawing(installed(QStringLiteral("share/icons/hicolor/scalable/apps/zepatone.svg")));
    QVERIFY2(drawing.open(QIODevice::ReadOnly), qPrintable(drawing.fileName()));
    const QByteArray text = drawing.readAll();
    // The drawing is searched as text and not rendered, so the attribute must be written exactly
    // so, double quotes included.
    QVERIFY(text.contains("<svg") && text.contains("viewBox=\"0 0 32 32\""));
}

// Compressed as Debian wants (no file name or time in the gzip header), and
// read by man without a warning from the formatter.
void TestInstall::manualPages()
{
    QFETCH(QString, name);
    const QString path = installed(QStringLiteral("share/man/man1/%1.1.gz").arg(name));
    QFile page(path);
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray header = page.read(10);
    // Ten bytes are the fixed part of a gzip header. The size is checked first because single
    // bytes are indexed below.
    QCOMPARE(header.size(), 10);
    QCOMPARE(header.left(2), QByteArray("\x1f\x8b"));
    QCOMPARE(header[3] & 0x08, 0);                   // no file name
    QCOMPARE(header.mid(4, 4), QByteArray(4, '\0')); // no time stamp

    // The header has been checked by now, so a system without man skips only the formatting.
    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
        QSKIP("man is not installed");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // C.UTF-8 is there on every system; a pinned locale that is not would
    // make man complain.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // A fixed width keeps the line breaks the same whatever terminal the test runs from.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    // man prefers MANPAGER to PAGER, so one set by the user would win over the cat chosen below.
    env.remove(QStringLiteral("MANPAGER"));
    env.insert(QStringLiteral("PAGER"), QStringLiteral("cat"));
    const Run man = run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), path}, env);
    QCOMPARE(man.exitCode, 0);
    // Formatter warnings go to the error output and need not change the exit code, hence a check
    // of their own.
    QVERIFY2(man.error.isEmpty(), qPrintable(man.error));
    const QString title = name.toUpper();
    QVERIFY2(man.output.startsWith(QStringLiteral("%1(1)").arg(title)), qPrintable(man.output.left(200)));
    // Matches a line such as "zepatone-start - " followed by some text, under NAME. Space must
    // follow the name, so the page of `zepatone-start` would not pass for that of `zepatone`.
    QVERIFY2(man.output.contains(QRegularExpression(QStringLiteral("NAME\\n\\s+%1\\s+-\\s+\\S").arg(QRegularExpression::escape(name)))),
             qPrintable(man.output.left(400)));
    // A heading must fill its line from the first column; the same word inside a sentence does not
    // count.
    for (const char* section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "SEE ALSO"})
        QVERIFY2(man.output.contains(QStringLiteral("\n%1\n").arg(QLatin1String(section))), section);
    QVERIFY(man.output.contains(QLatin1String("--help")) && man.output.contains(QLatin1String("--version")));
}

// The entry passes the validator and names what was installed with it.
void TestInstall::desktopEntry()
{
    const QString path = installed(QStringLiteral("share/applications/zepatone.desktop"));
    QFile entry(path);
    QVERIFY2(entry.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
    const QString text = QString::fromUtf8(entry.readAll());

    // MultilineOption lets ^ and $ match at each line instead of only at the ends of the whole
    // text. The value must be a bare icon name, as folder and extension are added to it below.
    const QRegularExpressionMatch icon = QRegularExpression(QStringLiteral("^Icon=(.*)$"), QRegularExpression::MultilineOption).match(text);
    QVERIFY(icon.hasMatch());
    for (int size : kIconSizes)
        QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon.captured(1)))));
    QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon.captured(1)))));

    // Only the first word is taken, so arguments after the program's name are left out of the
    // path.
    const QRegularExpressionMatch exec = QRegularExpression(QStringLiteral("^Exec=(\\S+)"), QRegularExpression::MultilineOption).match(text);
    QVERIFY(exec.hasMatch());
    QVERIFY2(QFileInfo(installed(QStringLiteral("bin/") + exec.captured(1))).isExecutable(), qPrintable(exec.captured(1)));

    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        QSKIP("desktop-file-validate is not installed");
    const Run validate = run(QStringLiteral("desktop-file-validate"), {path});
    QCOMPARE(validate.exitCode, 0);
    // The validator can print warnings or hints and still exit with 0, so any output at all fails
    // the test.
    QVERIFY2(validate.output.isEmpty() && validate.error.isEmpty(), qPrintable(validate.output + validate.error));
}

// What a software centre reads: it names the installed desktop entry, the
// newest release is this version, it has a content rating and a
// screenshot, and appstreamcli finds nothing wrong with it (without the
// network, which would fetch the screenshot).
void TestInstall::appStreamMetadata()
{
    const QString path = installed(QStringLiteral("share/metainfo/io.github.zepatone.Clock.metainfo.xml"));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QXmlStreamReader xml(&file);
    QMap<QString, QStringList> texts; // element name: its texts, in order
    QStringList releases;
    QString rating;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        // Attributes have to be read while the reader stands on the start tag; readElementText()
        // below moves it on to the end tag.
        if (name == QLatin1String("release"))
            releases << xml.attributes().value(QLatin1String("version")).toString();
        if (name == QLatin1String("content_rating"))
            rating = xml.attributes().value(QLatin1String("type")).toString();
        // These elements are entered rather than read: taking their whole text would swallow the
        // children, and a `binary` inside `provides` or an `image` inside `screenshot` would never
        // be seen. A new container whose children matter must be added here. Elements not listed
        // are consumed whole, so a paragraph inside a `release` is not counted among the `p`
        // texts.
        if (name == QLatin1String("component") || name == QLatin1String("description") || name == QLatin1String("screenshots")
            || name == QLatin1String("screenshot") || name == QLatin1String("releases") || name == QLatin1String("provides")
            || name == QLatin1String("recommends") || name == QLatin1String("ul"))
            continue;
        texts[name] << xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    }
    // atEnd() is also true after a parse error, so a broken file ends the loop early and is told
    // apart only here.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    QCOMPARE(texts.value(QStringLiteral("id")), QStringList{"io.github.zepatone.Clock"});
    QCOMPARE(texts.value(QStringLiteral("name")), QStringList{"Zepatone"});
    QVERIFY(!texts.value(QStringLiteral("summary")).value(0).isEmpty());
    QVERIFY(texts.value(QStringLiteral("p")).size() >= 2);
    const QStringList launchable = texts.value(QStringLiteral("launchable"));
    // Checked before first(), which must not be called on an empty list.
    QCOMPARE(launchable.size(), 1);
    QVERIFY2(QFileInfo::exists(installed(QStringLiteral("share/applications/") + launchable.first())), qPrintable(launchable.first()));
    // The first release in the file is taken as the newest. With none, value(0) gives an empty
    // string and the comparison fails without an index out of range.
    QCOMPARE(releases.value(0), QStringLiteral(ZEPA_VERSION));
    QVERIFY(rating.startsWith(QLatin1String("oars-")));
    const QStringList images = texts.value(QStringLiteral("image"));
    QCOMPARE(images.size(), 1);
    QVERIFY2(images.first().startsWith(QLatin1String("https://")) && images.first().endsWith(QLatin1String("/screenshot.png")),
             qPrintable(images.first()));
    for (const QString& binary : texts.value(QStringLiteral("binary")))
        QVERIFY2(QFileInfo(installed(QStringLiteral("bin/") + binary)).isExecutable(), qPrintable(binary));

    if (QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty())
        QSKIP("appstreamcli is not installed");
    const Run validate = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), path});
    QVERIFY2(validate.exitCode == 0, qPrintable(validate.output + validate.error));
    // Nothing it would warn of, nor any remark short of its pedantic ones.
    QVERIFY2(!QRegularExpression(QStringLiteral("^[EWI]: "), QRegularExpression::MultilineOption).match(validate.output).hasMatch(),
             qPrintable(validate.output));
}

// The copyright file in Debian's machine-readable form. The changelog,
// compressed as Debian wants, and the lintian override are the Debian
// package's alone: a plain install leaves them out, the package's own part
// of the install holds them.
void TestInstall::packageDocuments()
{
    QFile copyright(installed(QStringLiteral("share/doc/zepatone/copyright")));
    QVERIFY2(copyright.open(QIODevice::ReadOnly), qPrintable(copyright.fileName()));
    const QByteArray text = copyright.readAll();
    QVERIFY(text.startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    QVERIFY(QRegularExpression(QStringLiteral("\nUpstream-Contact: [^<\n]+ <[^@>\\s]+@[^>\\s]+>\n")).match(QString::fromUtf8(text)).hasMatch());
    QVERIFY(text.contains("\nFiles: *\n") && text.contains("\nLicense: "));

    // Relative paths, used twice: they must be absent below the plain install's prefix and present
    // below the package's.
    const QString changelogPath = QStringLiteral("share/doc/zepatone/changelog.Debian.gz");
    const QString overridePath = QStringLiteral("share/lintian/overrides/zepatone");
    QVERIFY(!QFileInfo::exists(installed(changelogPath)));
    QVERIFY(!QFileInfo::exists(installed(overridePath)));
    QVERIFY(!QFileInfo::exists(installed(QStringLiteral("share/lintian"))));

    // A second prefix keeps the package's files out of the shared one, where other tests, and the
    // checks above, expect a plain install.
    QTemporaryDir package;
    QVERIFY(package.isValid());
    const Run install = run(QStringLiteral(ZEPA_CMAKE), {QStringLiteral("--install"), QStringLiteral(ZEPA_BUILD_DIR),
                                                          QStringLiteral("--component"), QStringLiteral("debian"),
                                                          QStringLiteral("--prefix"), package.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.error));
    QFile changelog(package.filePath(changelogPath));
    QVERIFY2(changelog.open(QIODevice::ReadOnly), qPrintable(changelog.fileName()));
    const QByteArray header = changelog.read(10);
    QCOMPARE(header.left(2), QByteArray("\x1f\x8b"));
    QCOMPARE(header.mid(4, 4), QByteArray(4, '\0'));
    // size() is 0 for a missing file as well, so this covers both presence and content.
    QVERIFY(QFileInfo(package.filePath(overridePath)).size() > 0);
}

// Runs without a display: reading a QImage needs no GUI application object.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
