// The tests' private servers end with the test that started them, even with
// one killed outright, which runs no destructor and ends nothing itself.

#include "tests/support/PrivateBus.h"
#include "tests/support/PrivatePulse.h"
#include "tests/support/Xvfb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The argument with which this program starts itself again as the test that is to be killed.
constexpr const char* kHold = "--hold";

// Whether the process is still there: a zombie has ended, only no one has
// collected it yet.
bool runs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    // The name stands in parentheses and may itself hold spaces or parentheses, so the state is
    // found from the last one. In "42 (a) b) Z 1" that is at index 8, and the letter at index 10
    // is Z: ended. An empty read gives -1 and counts as ended too.
    const qsizetype afterName = fields.lastIndexOf(')');
    return afterName > 0 && fields.mid(afterName + 2, 1) != "Z";
}

// What a test does: starts one server and holds it, saying its process id
// (or why there is none) on standard output, until it is killed.
int hold(const QByteArray& server)
{
    qint64 pid = 0;
    QString whyNot;
    // Declared outside the branches so that the server started in one of them lives on through the
    // endless wait.
    std::unique_ptr<PrivatePulse> pulse;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<Xvfb> xvfb;
    if (server == "PulseAudio") {
        pulse = std::make_unique<PrivatePulse>();
        whyNot = pulse->whyNot();
        pid = pulse->processId();
    } else if (server == "D-Bus") {
        bus = std::make_unique<PrivateBus>();
        whyNot = bus->address().isEmpty() ? QStringLiteral("dbus-daemon did not start") : QString();
        pid = bus->processId();
    } else if (server == "Xvfb") {
        xvfb = std::make_unique<Xvfb>();
        whyNot = xvfb->display().isEmpty() ? QStringLiteral("Xvfb did not start") : QString();
        pid = xvfb->processId();
    } else {
        whyNot = QStringLiteral("no such server");
    }
    if (whyNot.isEmpty())
        std::printf("%lld\n", static_cast<long long>(pid));
    else
        std::printf("none: %s\n", qPrintable(whyNot));
    // Standard output is a pipe here and so buffered; without the flush the parent would never see
    // the line, as this function does not return.
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

// Starts this same program in hold mode, reads the server's process id from its output, kills it
// with SIGKILL and watches whether the server goes too.
class TestPrivateServers : public QObject {
    Q_OBJECT

private slots:
    void serverEndsWithAKilledTest_data();
    void serverEndsWithAKilledTest();
};

void TestPrivateServers::serverEndsWithAKilledTest_data()
{
    // The value is passed on the command line and must match a name that hold compares with.
    QTest::addColumn<QByteArray>("server");
    QTest::addRow("PulseAudio") << QByteArray("PulseAudio");
    QTest::addRow("D-Bus") << QByteArray("D-Bus");
    QTest::addRow("Xvfb") << QByteArray("Xvfb");
}

void TestPrivateServers::serverEndsWithAKilledTest()
{
    QFETCH(QByteArray, server);
    QProcess test;
    test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    test.start(QCoreApplication::applicationFilePath(), {QLatin1String(kHold), QString::fromLatin1(server)});
    QVERIFY(test.waitForStarted());
    const QDeadlineTimer started(30000);
    while (!test.canReadLine() && !started.hasExpired() && test.state() == QProcess::Running)
        test.waitForReadyRead(100);
    const QByteArray said = test.readLine().trimmed();
    // The child waits for ever even without a server, so it is killed before the skip; 6 is the
    // length of "none: ".
    if (said.startsWith("none: ")) {
        test.kill();
        test.waitForFinished();
        QSKIP(said.constData() + 6);
    }
    bool isNumber = false;
    const qint64 pid = said.toLongLong(&isNumber);
    // Zero or a negative number must not get further, as kill would take it for a group of
    // processes.
    QVERIFY2(isNumber && pid > 0, said.constData());
    // Had the server already ended, the check after the kill would pass without proving anything.
    QVERIFY(runs(pid));

    ::kill(pid_t(test.processId()), SIGKILL);
    QVERIFY(test.waitForFinished(5000));
    const QDeadlineTimer ended(10000);
    while (runs(pid) && !ended.hasExpired())
        QThread::msleep(20);
    const bool left = runs(pid);
    // A failed QVERIFY2 returns at once, so a server left over is killed before it, and the
    // outcome is kept in left beforehand.
    if (left)
        ::kill(pid_t(pid), SIGKILL);
    QVERIFY2(!left, "the server outlived the test that started it");
}

int main(int argc, char* argv[])
{
    // Caught before qExec, which would not know the argument.
    if (argc == 3 && qstrcmp(argv[1], kHold) == 0) {
        QCoreApplication app(argc, argv);
        return hold(argv[2]);
    }
    QCoreApplication app(argc, argv);
    TestPrivateServers test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_private_servers.moc"
