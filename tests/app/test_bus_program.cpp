/*
 * Runs the built clock program as a separate process and checks what it speaks, prints and leaves
 * on disk. SDL's disk driver writes the sound to a file, where each voice clip is a tone of its
 * own, so the tones found there tell which clips played and in which order. Expected announcements
 * are worked out from the real time just before and just after the action. Tests with a running
 * clock start it on a virtual X display and wait for its bus name before they go on.
 */
#include "app/ClockBus.h"
#include "core/SlotTable.h"
#include "core/ClipPlayer.h"
#include "core/SpokenTime.h"
#include "tests/speech/DiskOutput.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestWav.h"
#include "tests/support/Xvfb.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>

namespace {

// Long enough for a test to notice the first clip and make its call before the announcement is
// over.
constexpr int kClipMs = 300;
// With the interval set to Nothing, the clock does not speak on its own and disturb the capture.
// Folder puts the alarm time in place of %1.
const QByteArray kSettings = "*TimeInterval\r\nNothing\r\n*EngloN\r\nEnglish\r\n*Language\r\nEnglish\r\n"
                             "*AlrmoN\r\noFF\r\n*AlmTim\r\n%1\r\n";

// Each file of the English order sounds its own tone, a whole number of
// cycles in every 10 ms, so the captured sound tells which files played.
QVector<double> tonesOf(const QStringList& names)
{
    const QStringList all = requiredFileNames(ReadingOrder::English);
    QVector<double> tones;
    // The first required file sounds at 400 Hz, the second at 500 Hz and so on. A name that is not
    // in the list has index -1 and gives 300 Hz, which is not among allTones() and so cannot match
    // anything heard.
    for (const QString& name : names)
        tones << 400.0 + 100.0 * double(all.indexOf(name));
    return tones;
}

QVector<double> allTones()
{
    return tonesOf(requiredFileNames(ReadingOrder::English));
}

QVector<double> tonesHeard(const QString& soundFile)
{
    // The capture is raw samples without a header, so the rate and the channel count have to be
    // those the player opens its output with.
    const DiskOutput output = DiskOutput::read(soundFile, PlayerStream::kPreferredRate, PlayerStream::kOutputChannels);
    QVector<double> tones;
    for (const DiskOutput::ToneSpan& span : output.toneSpans(0, allTones()))
        tones << span.tone;
    return tones;
}

// The tones of one announcement made between two moments; a minute may end
// between them.
QList<QVector<double>> announcementsBetween(const QTime& from, const QTime& to)
{
    // Holds one list of tones if both moments lie in the same minute and two if a minute ended
    // between them. Only the two ends are looked at, so they must not be more than one minute
    // change apart.
    QList<QVector<double>> candidates;
    for (const QTime& time : {from, to}) {
        // Midnight and noon are both 12: hour 0 gives 12, 13 gives 1 and 20 gives 8.
        const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
        const QVector<double> tones = tonesOf(spokenFileNames(ReadingOrder::English, hour12, time.minute()));
        if (!candidates.contains(tones))
            candidates << tones;
    }
    return candidates;
}

// Waits until the sound holds an announcement's worth of tones and then
// stays quiet for a while, and returns what was heard.
QVector<double> hearAnnouncement(const QString& soundFile, qsizetype tones)
{
    QVector<double> heard;
    // Looks up to 150 times, 100 ms apart, so it waits at least 15 seconds for a slow start before
    // giving up.
    for (int i = 0; i < 150 && heard.size() < tones; ++i) {
        QThread::msleep(100);
        heard = tonesHeard(soundFile);
    }
    // Anything said after it would be heard by now.
    QThread::msleep(3 * kClipMs + 500);
    // Reads the file again instead of returning heard, so that a second announcement shows up as
    // extra tones and fails the caller's comparison.
    return tonesHeard(soundFile);
}

struct Folder {
    Folder()
    {
        // Twelve hours from now, so the alarm cannot ring while a test runs; the addition wraps
        // past midnight.
        const QString alarm = QTime::currentTime().addSecs(12 * 3600).toString(QStringLiteral("HH:mm"));
        settings = QString::fromLatin1(kSettings).arg(alarm).toLatin1();
        write(QStringLiteral("zepa01.ini"), settings);
        const QStringList names = requiredFileNames(ReadingOrder::English);
        const QVector<double> tones = tonesOf(names);
        for (qsizetype i = 0; i < names.size(); ++i)
            write(QStringLiteral("English/") + names[i], toneWav(tones[i], kClipMs));
        // Taken last, when the settings and voice files are in place, so that untouched() compares
        // with the finished folder.
        entries = listing();
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        // QFile does not create folders, so English/ has to be made before the first clip is
        // written into it.
        QDir(work.path()).mkpath(QFileInfo(work.filePath(name)).path());
        QFile file(work.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    [[nodiscard]] QStringList listing() const
    {
        return QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Compares the settings byte for byte and the names at the top level, hidden ones included.
    [[nodiscard]] bool untouched() const
    {
        QFile file(work.filePath(QStringLiteral("zepa01.ini")));
        return file.open(QIODevice::ReadOnly) && file.readAll() == settings && listing() == entries;
    }

    QTemporaryDir work;
    QByteArray settings;
    QStringList entries;
};

// Starts from the test's own environment and replaces what decides on the bus, the sound output
// and the display. ClockProcess puts a display back in afterwards.
QProcessEnvironment environment(const QString& busAddress, const QString& soundFile)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), soundFile);
    // Speaking once must need no display.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Removed as well, since an inherited platform without a display would hide that the program
    // needs one.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// The lines the program itself wrote to standard error (the sound library
// writes some of its own).
QStringList ownLines(const QString& errors)
{
    QStringList own;
    for (const QString& line : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("zepatone")))
            own << line;
    return own;
}

// The defaults describe a failure: -1 matches neither of the exit codes the tests expect.
struct Finished {
    bool inTime = false;
    int exitCode = -1;
    QString errors;
};

// Runs the program with --speak in the given folder, where it finds its settings and voices, and
// waits up to 30 seconds for it to end.
Finished speakOnce(const QString& folder, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(ZEPA_CLOCK), {QStringLiteral("--speak")});
    Finished finished;
    finished.inTime = process.waitForFinished(30000);
    // A crash is reported as -1, whatever code the system gave. Callers check inTime first,
    // because the code means nothing while the process is still running.
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return finished;
}

// The clock in an X window of its own, on the test's bus.
class ClockProcess final {
public:
    ClockProcess(const QString& folder, const QString& busAddress, const QString& soundFile, const QString& display)
    {
        // environment() has removed the display settings, so the virtual display and the xcb
        // platform are put in here.
        QProcessEnvironment env = environment(busAddress, soundFile);
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        // What the clock prints goes straight to the test's own output, where it helps to explain
        // a failure.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(ZEPA_CLOCK), {});
    }
    ~ClockProcess()
    {
        // Asks the clock to end and kills it only after 5 seconds. Waiting for the end matters:
        // the next test needs the bus name free, and the folder and display are removed after this
        // object.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    ClockProcess(const ClockProcess&) = delete;
    ClockProcess& operator=(const ClockProcess&) = delete;

    // No event loop runs here to notice that the process has ended. waitForFinished(0) makes
    // QProcess look without waiting, so that state() is up to date.
    [[nodiscard]] bool running() { return !m_process.waitForFinished(0) && m_process.state() == QProcess::Running; }
    [[nodiscard]] QString end() const { return QStringLiteral("exit %1 status %2 error %3").arg(m_process.exitCode()).arg(m_process.exitStatus()).arg(m_process.errorString()); }

private:
    QProcess m_process;
};

bool waitForName(const QDBusConnection& bus)
{
    // 200 tries 50 ms apart, about 10 seconds. The clock starts in the background, and a call made
    // before it holds the name would find no one to answer.
    for (int i = 0; i < 200; ++i) {
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(kBusService)))
            return true;
        QThread::msleep(50);
    }
    return false;
}

QDBusMessage speakTime(const QDBusConnection& bus)
{
    return bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
                                                   QString::fromLatin1(kBusInterface), QStringLiteral("SpeakTime")),
                    QDBus::Block, 5000);
}

} // namespace

class TestBusProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void speakOnceWithNoClockRunning();
    void speakOnceWithNothingToSpeak();
    void speakOnceWithNoOutput_data();
    void speakOnceWithNoOutput();
    void speakTimeWhileTheClockSpeaksIsPassedOver();
    void speakOnceAsksTheRunningClock();

private:
    std::unique_ptr<PrivateBus> m_bus;
    // The tests that talk to a clock use the same name, so the second gets the connection the
    // first opened; it is closed once, in cleanupTestCase().
    QString m_busName = QStringLiteral("test");
};

void TestBusProgram::initTestCase()
{
    m_bus = std::make_unique<PrivateBus>();
    if (m_bus->address().isEmpty())
        QSKIP("dbus-daemon could not be started");
}

void TestBusProgram::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(m_busName);
}

void TestBusProgram::speakOnceWithNoClockRunning()
{
    Folder folder;
    QTemporaryDir sound;
    const QString soundFile = sound.filePath(QStringLiteral("once.raw"));

    // The program reads the real time at some point between before and after, so either minute is
    // accepted.
    const QTime before = QTime::currentTime();
    const Finished finished = speakOnce(folder.work.path(), environment(m_bus->address(), soundFile));
    const QTime after = QTime::currentTime();
    QVERIFY(finished.inTime);
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.errors));
    // The whole list is compared, so a missing, extra or misplaced clip fails as well.
    QVERIFY(announcementsBetween(before, after).contains(tonesHeard(soundFile)));
    QVERIFY(folder.untouched());
}

void TestBusProgram::speakOnceWithNothingToSpeak()
{
    QTemporaryDir empty;
    QTemporaryDir sound;
    const QString soundFile = sound.filePath(QStringLiteral("once.raw"));

    const Finished finished = speakOnce(empty.path(), environment(m_bus->address(), soundFile));
    QVERIFY(finished.inTime);
    QCOMPARE(finished.exitCode, 1);
    QVERIFY2(finished.errors.contains(QLatin1String("Nothing to speak")), qPrintable(finished.errors));
    // It names the folder it looked in, not paths at the root.
    QVERIFY2(finished.errors.contains(QDir(empty.path()).canonicalPath()), qPrintable(finished.errors));
    QVERIFY2(!finished.errors.contains(QLatin1String("/11h.wav")), qPrintable(finished.errors));
    QCOMPARE(ownLines(finished.errors).size(), 1);
    QVERIFY(tonesHeard(soundFile).isEmpty());
    // The attempt must not leave a settings file or anything else in the empty folder.
    QVERIFY(QDir(empty.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// With nothing to play through, nothing is heard: it fails and says why, in
// one line that carries the output's own reason.
void TestBusProgram::speakOnceWithNoOutput_data()
{
    QTest::addColumn<QString>("driver");
    // Compared without regard to case, and only as a part of the line, since the rest of the
    // wording is the output's own.
    QTest::addColumn<QString>("reason"); // what the message must hold

    QTest::addRow("a driver SDL does not have") << QStringLiteral("nosuchdriver") << QStringLiteral("nosuchdriver");
    QTest::addRow("a driver without a device here") << QStringLiteral("dsp") << QStringLiteral("no sound output could be opened");
}

void TestBusProgram::speakOnceWithNoOutput()
{
    QFETCH(QString, driver);
    QFETCH(QString, reason);

    Folder folder;
    QTemporaryDir sound;
    QProcessEnvironment env = environment(m_bus->address(), sound.filePath(QStringLiteral("once.raw")));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), driver);
    // SDL's dsp driver takes its device from this variable. Pointing it at a missing file makes
    // the open fail even on a machine that has such a device.
    env.insert(QStringLiteral("AUDIODEV"), sound.filePath(QStringLiteral("no-such-device")));
    const Finished finished = speakOnce(folder.work.path(), env);
    QVERIFY(finished.inTime);
    QCOMPARE(finished.exitCode, 1);
    const QStringList lines = ownLines(finished.errors);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().startsWith(QLatin1String("zepatone: Nothing was heard: ")), qPrintable(finished.errors));
    QVERIFY2(lines.front().contains(reason, Qt::CaseInsensitive), qPrintable(finished.errors));
    QVERIFY(folder.untouched());
}

// Presses Time in the real window, calls SpeakTime while the first clip sounds, and checks that
// one announcement is heard and not two.
void TestBusProgram::speakTimeWhileTheClockSpeaksIsPassedOver()
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    Xvfb xvfb;
    QVERIFY2(!xvfb.display().isEmpty(), "Xvfb did not start");
    Folder folder;
    QTemporaryDir sound;
    const QString soundFile = sound.filePath(QStringLiteral("clock.raw"));
    ClockProcess clock(folder.work.path(), m_bus->address(), soundFile, xvfb.display());
    const QDBusConnection bus = QDBusConnection::connectToBus(m_bus->address(), m_busName);
    QVERIFY(waitForName(bus));

    QVERIFY2(!xvfb.focusWindow(QStringLiteral("zepatone")).isEmpty(), "the clock's window did not appear");

    // Time has the focus; the call comes as soon as its first clip is heard.
    const QTime before = QTime::currentTime();
    xvfb.xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QVector<double> heardBeforeCall;
    // A sanitizer build on two busy cores can be slow to open its output.
    const QDeadlineTimer firstClip(std::chrono::seconds(30));
    while (heardBeforeCall.isEmpty() && !firstClip.hasExpired()) {
        // Looks every 10 ms, well within the 300 ms of a clip, so that the call can be made before
        // the announcement ends.
        QThread::msleep(10);
        heardBeforeCall = tonesHeard(soundFile);
    }
    QVERIFY2(!heardBeforeCall.isEmpty(), "Time was not heard");
    QCOMPARE(speakTime(bus).type(), QDBusMessage::ReplyMessage);
    const QTime after = QTime::currentTime();

    const QList<QVector<double>> expected = announcementsBetween(before, after);
    // Confirms that the test hit the right moment: if, say, both tones of an announcement of two
    // had been heard already, the call would have come too late to prove anything.
    QVERIFY2(heardBeforeCall.size() < expected.constFirst().size(), "the call did not come while the clock spoke");
    const QVector<double> heard = hearAnnouncement(soundFile, expected.constFirst().size());
    // Had the call been spoken too, its tones would follow the first ones, and the longer list
    // would match no candidate.
    QVERIFY2(expected.contains(heard), qPrintable(QStringLiteral("%1 tones heard").arg(heard.size())));
    QVERIFY2(clock.running(), qPrintable(clock.end()));
    QVERIFY(folder.untouched());
}

void TestBusProgram::speakOnceAsksTheRunningClock()
{
    // No key is pressed in this test, so unlike the one above it needs no xdotool.
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed");
    Xvfb xvfb;
    QVERIFY2(!xvfb.display().isEmpty(), "Xvfb did not start");
    Folder folder;
    QTemporaryDir sound;
    const QString clockSound = sound.filePath(QStringLiteral("clock.raw"));
    const QString onceSound = sound.filePath(QStringLiteral("once.raw"));
    ClockProcess clock(folder.work.path(), m_bus->address(), clockSound, xvfb.display());
    const QDBusConnection bus = QDBusConnection::connectToBus(m_bus->address(), m_busName);
    QVERIFY(waitForName(bus));

    const QTime before = QTime::currentTime();
    const Finished finished = speakOnce(folder.work.path(), environment(m_bus->address(), onceSound));
    const QTime after = QTime::currentTime();
    QVERIFY(finished.inTime);
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.errors));

    const QList<QVector<double>> expected = announcementsBetween(before, after);
    // Listens to the clock's capture, not to that of the program started with --speak.
    const QVector<double> heard = hearAnnouncement(clockSound, expected.constFirst().size());
    QVERIFY(expected.contains(heard));
    // It asked the clock; it opened no sound of its own.
    QVERIFY(!QFile::exists(onceSound));
    QVERIFY(folder.untouched());
}

// The test process itself shows no window and so runs without a display; only the clock it starts
// is given one.
QTEST_GUILESS_MAIN(TestBusProgram)
#include "test_bus_program.moc"
