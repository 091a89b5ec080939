// Runs the clock's main window and a bare Qt window with two labels refreshed
// every 100 ms side by side, each in a process of its own on the offscreen
// platform, and prints the CPU seconds and peak resident memory of each.
//
//   bench_window [SECONDS]     (default 60)

#include "app/frmZEPA.h"
#include "clock/Clock.h"
#include "ui/WindowMetrics.h"
#include "speech/WavMediaDevice.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

// Prints a label, CPU seconds and peak memory as three fields with single spaces between them.
// parse relies on that form, so the label must contain no space.
void printOwnUsage(const char* what)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time are added, each as whole seconds plus microseconds: 1 s and 250000 us
    // make 1.25.
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
                       + usage.ru_stime.tv_usec / 1e6;
    // On Linux ru_maxrss is in kilobytes, which is what peakKb and the division by 1024 in main
    // expect.
    std::printf("%s %.3f %ld\n", what, cpu, usage.ru_maxrss);
    std::fflush(stdout);
}

int runClock(QApplication& app, int seconds)
{
    QTemporaryDir workDir;
    // Relative paths used from here on lead into a temporary directory, which is removed when the
    // function returns.
    QDir::setCurrent(workDir.path());
    registerJapaneseFontSubstitutes();
    SystemClock clock;
    WavMediaDevice device;
    // Declared after the clock and the device it is given, so it is destroyed before them.
    frmZEPA window(clock, device);
    window.frmZEPA_Load();
    window.show();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    QApplication::exec();
    printOwnUsage("clock");
    return 0;
}

// The baseline: it runs for the same time and reports in the same way as runClock, so the figures
// differ by what the windows themselves cost.
int runBare(QApplication& app, int seconds)
{
    QWidget window;
    window.resize(197, 140);
    auto* mark = new QLabel(QStringLiteral("AM/PM"), &window);
    auto* time = new QLabel(QStringLiteral("00:00:00"), &window);
    time->move(30, 24);
    QTimer refresh;
    // The lambda refers to the local label pointers, which stay valid because the event loop runs
    // inside this function.
    QObject::connect(&refresh, &QTimer::timeout, &window, [&] {
        const QTime now = QTime::currentTime();
        mark->setText(now.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
        time->setText(now.toString(QStringLiteral("hh:mm:ss")));
    });
    refresh.start(100);
    window.show();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    QApplication::exec();
    printOwnUsage("bare");
    return 0;
}

struct Usage {
    double cpuSeconds = 0;
    long peakKb = 0;
};

// Output without exactly three fields gives zeros. "bare 0.250 40960" gives 0.25 seconds and 40960
// KB.
Usage parse(const QByteArray& output)
{
    Usage usage;
    const QList<QByteArray> fields = output.trimmed().split(' ');
    if (fields.size() == 3) {
        usage.cpuSeconds = fields[1].toDouble();
        usage.peakKb = fields[2].toLong();
    }
    return usage;
}

} // namespace

int main(int argc, char* argv[])
{
    // The program starts itself again with --child, so that each window's CPU time and peak memory
    // are counted in a process of its own.
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        // Must be set before QApplication is constructed, since the platform is chosen there.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const int seconds = argc >= 4 ? std::atoi(argv[3]) : 60;
        QApplication app(argc, argv);
        return std::strcmp(argv[2], "clock") == 0 ? runClock(app, seconds) : runBare(app, seconds);
    }

    const QString seconds = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("60");
    QProcess clock;
    QProcess bare;
    // Both children are started before either is waited for, so they run side by side under the
    // same machine load.
    clock.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--child"), QStringLiteral("clock"), seconds});
    bare.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--child"), QStringLiteral("bare"), seconds});
    // Allows 30 seconds beyond the run for starting and closing: 60 gives 90000 ms.
    const int waitMs = (seconds.toInt() + 30) * 1000;
    if (!clock.waitForFinished(waitMs) || !bare.waitForFinished(waitMs)) {
        std::fprintf(stderr, "a child did not finish\n");
        return 1;
    }
    const Usage c = parse(clock.readAllStandardOutput());
    const Usage b = parse(bare.readAllStandardOutput());
    std::printf("%-28s %12s %16s\n", "window, run for s", "CPU seconds", "peak RSS (MB)");
    std::printf("%-28s %12.3f %16.1f\n", qPrintable(QStringLiteral("clock, %1").arg(seconds)), c.cpuSeconds, c.peakKb / 1024.0);
    std::printf("%-28s %12.3f %16.1f\n", qPrintable(QStringLiteral("bare two labels, %1").arg(seconds)), b.cpuSeconds, b.peakKb / 1024.0);
    // With no CPU time measured for the bare window the ratio is given as 0 instead of dividing by
    // zero.
    const double ratio = b.cpuSeconds > 0 ? c.cpuSeconds / b.cpuSeconds : 0;
    const double extraMb = (c.peakKb - b.peakKb) / 1024.0;
    std::printf("CPU ratio clock/bare: %.2f (target <= 1.20)   extra memory: %.1f MB (target <= 8)\n", ratio, extraMb);
    return 0;
}
