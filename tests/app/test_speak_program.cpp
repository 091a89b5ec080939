// `zepatone` as a user starts it: whether it hands over to the clock's
// program, and the time it speaks once by itself, without Qt, through a
// sound server of the test's own. The clock's program is a stand-in here that notes what
// it was asked, so that every case shows who answered.

#include "app/BusNames.h"
#include "core/SlotTable.h"
#include "core/SpokenTime.h"
#include "tests/speech/DiskOutput.h"
#include "tests/support/AnsweringClock.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/PrivatePulse.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TestWav.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTime>

#include <cstdint>
#include <cstdlib>

namespace {

// A multiple of 10 ms, so a clip holds whole cycles: 170 ms at 400 Hz is 68 of them.
constexpr int kClipMs = 170;

// Each file of the Japanese order sounds its own tone, a whole number of
// cycles in every 10 ms, so the recording tells which files played.
QVector<double> tonesOf(const QStringList& names)
{
    // The index in the full list fixes the tone, so the second file sounds at 500 Hz both when its
    // clip is written and when an expected announcement is worked out.
    const QStringList all = requiredFileNames(ReadingOrder::Japanese);
    QVector<double> tones;
    for (const QString& name : names)
        tones << 400.0 + 100.0 * double(all.indexOf(name));
    return tones;
}

QVector<double> spokenTones(const QTime& time)
{
    // Hours 0 and 12 are both spoken as 12; 13 to 23 become 1 to 11.
    return tonesOf(spokenFileNames(ReadingOrder::Japanese, time.hour() % 12 == 0 ? 12 : time.hour() % 12, time.minute()));
}

enum class Voice { Whole, NoSettings, ClipMissing, HoursEmpty };

// A working folder whose settings choose the Japanese slot's folder.
void makeFolder(const QString& path, Voice voice, int clipMs = kClipMs)
{
    QDir(path).mkpath(QStringLiteral("ja"));
    if (voice != Voice::NoSettings) {
        QFile settings(path + QStringLiteral("/zepa01.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("*JapaoN\r\nja\r\n*Language\r\nJapanese\r\n");
    }
    const QStringList names = requiredFileNames(ReadingOrder::Japanese);
    const QVector<double> tones = tonesOf(names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Without an hour's clip no time can be said.
        if (voice == Voice::ClipMissing && names[i].endsWith(QLatin1String("h.wav")))
            continue;
        QFile clip(path + QStringLiteral("/ja/") + names[i]);
        QVERIFY(clip.open(QIODevice::WriteOnly));
        // Empty hour clips: whatever the time, only its minutes can be said.
        if (!(voice == Voice::HoursEmpty && names[i].endsWith(QLatin1String("h.wav"))))
            clip.write(toneWav(tones[i], clipMs));
    }
}

// Whether a recording of 16-bit samples holds anything loud yet.
bool soundIn(const QString& rawFile)
{
    QFile file(rawFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size() / 2; ++i)
        if (std::abs(int(samples[i])) > 1000)
            return true;
    return false;
}

struct Ran {
    int exitCode = -1;
    bool byTheClock = false;
    QStringList clockArguments;
    QString errors;
};

} // namespace

class TestSpeakProgram final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void handsOver_data();
    void handsOver();
    void speaksWithoutTheClock();
    void aClockOnTheBusSpeaksWhateverTheServerDoes_data();
    void aClockOnTheBusSpeaksWhateverTheServerDoes();
    void hourClipsNotHeardAreNamed();
    void aServerLostMidwayIsNamed();

private:
    Ran run(const QStringList& arguments, const QProcessEnvironment& env, const QString& folder);
    [[nodiscard]] QProcessEnvironment baseEnvironment() const;

    QTemporaryDir m_programs;
    // `zepatone` beside the clock's own program, for what that one says.
    QTemporaryDir m_realPrograms;
    QTemporaryDir m_scratch;
    PrivatePulse m_pulse;
};

void TestSpeakProgram::initTestCase()
{
    QVERIFY(m_programs.isValid() && m_scratch.isValid());
    QVERIFY(QFile::copy(QStringLiteral(ZEPA_SPEAKER), m_programs.filePath(QStringLiteral("zepatone"))));
    QFile clock(m_programs.filePath(QStringLiteral("zepatone-clock")));
    QVERIFY(clock.open(QIODevice::WriteOnly));
    clock.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$ZEPA_TEST_MARK\"\nexit 3\n");
    clock.close();
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const char* name : {"zepatone", "zepatone-clock"})
        QVERIFY(QFile::setPermissions(m_programs.filePath(QLatin1String(name)), executable));
    QVERIFY(m_realPrograms.isValid());
    QVERIFY(QFile::copy(QStringLiteral(ZEPA_SPEAKER), m_realPrograms.filePath(QStringLiteral("zepatone"))));
    QVERIFY(QFile::copy(QStringLiteral(ZEPA_CLOCK_PROGRAM), m_realPrograms.filePath(QStringLiteral("zepatone-clock"))));
    for (const char* name : {"zepatone", "zepatone-clock"})
        QVERIFY(QFile::setPermissions(m_realPrograms.filePath(QLatin1String(name)), executable));
}

QProcessEnvironment TestSpeakProgram::baseEnvironment() const
{
    // An empty whyNot() means that the private sound server runs. Without one the plain
    // environment has to do, and tests that depend on the server are skipped.
    QProcessEnvironment env = m_pulse.whyNot().isEmpty() ? m_pulse.clientEnvironment() : QProcessEnvironment::systemEnvironment();
    // A driver set in the surrounding environment would by itself make the program hand over to
    // the clock, so a case that wants one adds it again.
    env.remove(QStringLiteral("SDL_AUDIODRIVER"));
    // No socket exists at this path, so a clock running in the user's own session is not asked and
    // cannot answer for the test.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-bus").arg(m_scratch.path()));
    env.insert(QStringLiteral("ZEPA_TEST_MARK"), m_scratch.filePath(QStringLiteral("mark")));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

Ran TestSpeakProgram::run(const QStringList& arguments, const QProcessEnvironment& env, const QString& folder)
{
    QFile::remove(m_scratch.filePath(QStringLiteral("mark")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder);
    const QString& programs = env.contains(QStringLiteral("ZEPA_TEST_REAL_CLOCK")) ? m_realPrograms.path() : m_programs.path();
    program.start(programs + QStringLiteral("/zepatone"), arguments);
    Ran ran;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return ran;
    }
    ran.exitCode = program.exitCode();
    ran.errors = QString::fromLocal8Bit(program.readAllStandardError());
    QFile mark(m_scratch.filePath(QStringLiteral("mark")));
    if (mark.open(QIODevice::ReadOnly)) {
        ran.byTheClock = true;
        ran.clockArguments = QString::fromLocal8Bit(mark.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The stand-in's own name first: the clock is started as `zepatone`.
        if (!ran.clockArguments.isEmpty())
            ran.clockArguments.removeFirst();
    }
    return ran;
}

void TestSpeakProgram::handsOver_data()
{
    // Each row differs from an ordinary --speak in one respect, so a failure names the condition
    // that was not noticed.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("sdlDriver");
    QTest::addColumn<bool>("deadServer");
    QTest::addColumn<bool>("clockOnBus");
    QTest::addColumn<int>("voice");

    const QStringList speak{QStringLiteral("--speak")};
    const int whole = int(Voice::Whole);
    // clang-format off
    QTest::addRow("no arguments: the window") << QStringList() << QString() << false << false << whole;
    QTest::addRow("an answer") << QStringList{"--version"} << QString() << false << false << whole;
    QTest::addRow("--speak with more") << QStringList{"--speak", "--help"} << QString() << false << false << whole;
    QTest::addRow("an argument not understood") << QStringList{"--speek"} << QString() << false << false << whole;
    QTest::addRow("SDL's disk driver asked for") << speak << QString("disk") << false << false << whole;
    QTest::addRow("no sound server") << speak << QString() << true << false << whole;
    QTest::addRow("no settings file") << speak << QString() << false << false << int(Voice::NoSettings);
    QTest::addRow("a clip missing") << speak << QString() << false << false << int(Voice::ClipMissing);
    QTest::addRow("a clock on the bus") << speak << QString() << false << true << whole;
    // clang-format on
}

// Everything but speaking once in the ordinary case is the clock's, which
// gets the arguments as given.
void TestSpeakProgram::handsOver()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, sdlDriver);
    QFETCH(bool, deadServer);
    QFETCH(bool, clockOnBus);
    QFETCH(int, voice);

    // True for the rows that would speak by themselves but for a missing file or a clock on the
    // bus. With no server those would hand over for the wrong reason and prove nothing, so they
    // are skipped; the others run anywhere.
    const bool needsServer = arguments == QStringList{QStringLiteral("--speak")} && sdlDriver.isEmpty() && !deadServer;
    if (needsServer && !m_pulse.whyNot().isEmpty())
        QSKIP(qPrintable(m_pulse.whyNot()));

    QTemporaryDir folder;
    makeFolder(folder.path(), Voice(voice));
    QProcessEnvironment env = baseEnvironment();
    if (!sdlDriver.isEmpty())
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), sdlDriver);
    // Replaces the address of the private server with a socket that does not exist.
    if (deadServer)
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:%1/no-server").arg(m_scratch.path()));

    // The bus is declared before the connection, so it outlives the connection when both go out of
    // scope.
    std::optional<PrivateBus> bus;
    std::optional<QDBusConnection> connection;
    if (clockOnBus) {
        bus.emplace();
        QVERIFY(!bus->address().isEmpty());
        connection.emplace(QDBusConnection::connectToBus(bus->address(), QStringLiteral("test-clock")));
        QVERIFY(connection->isConnected());
        // The test takes the clock's name itself but offers no object to call, so the name being
        // owned must be enough to hand over.
        QVERIFY(connection->registerService(QLatin1String(kBusService)));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    }

    const Ran ran = run(arguments, env, folder.path());
    // Dropped before the checks, because a failing check returns at once and would leave the named
    // connection open.
    if (connection)
        QDBusConnection::disconnectFromBus(QStringLiteral("test-clock"));
    QVERIFY2(ran.byTheClock, qPrintable(ran.errors));
    QCOMPARE(ran.exitCode, 3);
    QCOMPARE(ran.clockArguments, arguments);
}

// The ordinary case: the time, said through the server, with no clock's
// program started at all.
void TestSpeakProgram::speaksWithoutTheClock()
{
    if (!m_pulse.whyNot().isEmpty())
        QSKIP(qPrintable(m_pulse.whyNot()));
    QTemporaryDir folder;
    makeFolder(folder.path(), Voice::Whole);
    const QString raw = m_scratch.filePath(QStringLiteral("heard.raw"));
    // Recording starts before the program does, or the first clip could be missed.
    QVERIFY(m_pulse.startRecording(raw));

    const QTime before = QTime::currentTime();
    const Ran ran = run({QStringLiteral("--speak")}, baseEnvironment(), folder.path());
    const QTime after = QTime::currentTime();
    // What the server still holds reaches the monitor a moment later.
    QThread::msleep(300);
    // Stopped before the file is read below, so that nothing is still being written to it.
    m_pulse.stopRecording();

    QVERIFY2(!ran.byTheClock, qPrintable(ran.clockArguments.join(u' ')));
    QCOMPARE(ran.exitCode, 0);
    // A successful run says nothing at all on standard error, so even a warning fails the test.
    QCOMPARE(ran.errors, QString());

    const QStringList all = requiredFileNames(ReadingOrder::Japanese);
    // The recording has no header; the rate and channels given here have to match those that the
    // server records with.
    const DiskOutput heard = DiskOutput::read(raw, 48000, 2);
    QVector<double> tones;
    // Listens for the tones of all the files, so that a wrong clip is heard as such and not
    // missed.
    for (const DiskOutput::ToneSpan& span : heard.toneSpans(0, tonesOf(all)))
        tones << span.tone;
    // The minute may have ended during the run, so the announcement for either end is accepted,
    // but not a mixture of the two.
    QVERIFY2(tones == spokenTones(before) || tones == spokenTones(after),
             qPrintable(QStringLiteral("%1 tones heard").arg(tones.size())));
}

void TestSpeakProgram::aClockOnTheBusSpeaksWhateverTheServerDoes_data()
{
    QTest::addColumn<bool>("realClock");
    QTest::addRow("zepatone hands over to the clock's program") << false;
    QTest::addRow("the clock's program calls the clock on the bus") << true;
}

// With a clock on the bus, that clock speaks: whether a sound server would
// take a stream does not matter, so a server that takes the connection and
// never answers holds nothing up (a stream waits for it up to its connect
// limit, 2 s, and an output stuck in it is waited for 1 s at the end).
void TestSpeakProgram::aClockOnTheBusSpeaksWhateverTheServerDoes()
{
    QFETCH(bool, realClock);

    QTemporaryDir folder;
    makeFolder(folder.path(), Voice::Whole);
    const SilentServer silent(m_scratch.filePath(QStringLiteral("silent-server")));
    QVERIFY(silent.listening());
    PrivateBus bus;
    QVERIFY(!bus.address().isEmpty());
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("silent-test-clock"));
    QVERIFY(connection.isConnected());
    AnsweringClock clock;
    QVERIFY(connection.registerVirtualObject(QLatin1String(kBusPath), &clock));
    QVERIFY(connection.registerService(QLatin1String(kBusService)));
    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), silent.serverAddress());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QFile::remove(m_scratch.filePath(QStringLiteral("mark")));

    // The clock answers on this thread's event loop, which runs meanwhile.
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder.path());
    QElapsedTimer took;
    took.start();
    program.start((realClock ? m_realPrograms : m_programs).filePath(QStringLiteral("zepatone")), {QStringLiteral("--speak")});
    QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 15000);
    const qint64 ms = took.elapsed();
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    connection.unregisterObject(QLatin1String(kBusPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("silent-test-clock"));

    if (realClock) {
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(clock.calls(), 1);
    } else {
        QVERIFY2(QFile::exists(m_scratch.filePath(QStringLiteral("mark"))), qPrintable(errors));
        QCOMPARE(program.exitCode(), 3);
    }
    QVERIFY2(ms < 900, qPrintable(QStringLiteral("done after %1 ms").arg(ms)));
}

// The voice's hour clips are empty files: the clock's program, which speaks
// when zepatone cannot be sure, says the minutes, and fails naming the hour
// clip and why.
void TestSpeakProgram::hourClipsNotHeardAreNamed()
{
    if (!m_pulse.whyNot().isEmpty())
        QSKIP(qPrintable(m_pulse.whyNot()));
    QTemporaryDir folder;
    makeFolder(folder.path(), Voice::HoursEmpty);
    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("ZEPA_TEST_REAL_CLOCK"), QStringLiteral("1"));

    const QTime before = QTime::currentTime();
    const Ran ran = run({QStringLiteral("--speak")}, env, folder.path());
    const QTime after = QTime::currentTime();

    QCOMPARE(ran.exitCode, 1);
    const auto hourClip = [](const QTime& time) {
        return spokenFileNames(ReadingOrder::Japanese, time.hour() % 12 == 0 ? 12 : time.hour() % 12, time.minute()).front();
    };
    QVERIFY2(ran.errors.startsWith(QLatin1String("zepatone: Part of the time was not heard: ")), qPrintable(ran.errors));
    QVERIFY2(ran.errors.contains(hourClip(before)) || ran.errors.contains(hourClip(after)), qPrintable(ran.errors));
    QVERIFY2(ran.errors.contains(QLatin1String("RIFF")), qPrintable(ran.errors));
    QCOMPARE(ran.errors.count(QLatin1Char('\n')), 1);
}

// The server goes while the second clip plays: the first was heard, and
// zepatone fails naming what was not.
void TestSpeakProgram::aServerLostMidwayIsNamed()
{
    PrivatePulse pulse;
    if (!pulse.whyNot().isEmpty())
        QSKIP(qPrintable(pulse.whyNot()));
    constexpr int kLongClipMs = 900;
    QTemporaryDir folder;
    makeFolder(folder.path(), Voice::Whole, kLongClipMs);
    const QString raw = m_scratch.filePath(QStringLiteral("lost.raw"));
    QVERIFY(pulse.startRecording(raw));
    QProcessEnvironment env = baseEnvironment();
    for (const QString& name : pulse.clientEnvironment().keys())
        env.insert(name, pulse.clientEnvironment().value(name));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder.path());
    QFile::remove(m_scratch.filePath(QStringLiteral("mark")));
    program.start(m_programs.filePath(QStringLiteral("zepatone")), {QStringLiteral("--speak")});
    QVERIFY(program.waitForStarted());
    // Once the first clip is heard, the server goes while the second plays.
    QTRY_VERIFY_WITH_TIMEOUT(soundIn(raw), 5000);
    QThread::msleep(kLongClipMs + 200);
    pulse.stop();
    QVERIFY(program.waitForFinished(10000));

    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(!QFile::exists(m_scratch.filePath(QStringLiteral("mark"))), "the clock's program was started");
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(errors.startsWith(QLatin1String("zepatone: Part of the time was not heard: the sound server went away while ja/")),
             qPrintable(errors));
    QCOMPARE(errors.count(QLatin1Char('\n')), 1);
}

QTEST_GUILESS_MAIN(TestSpeakProgram)
#include "test_speak_program.moc"
