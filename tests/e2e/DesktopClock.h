#pragma once

// What the desktop tests share: a clock of their own in an X server of its
// own, worked with the keys a user sends, its sound caught by SDL's disk
// driver and measured.

#include "core/ClipPlayer.h"
#include "core/SpokenTime.h"
#include "core/WavDecoder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Xvfb.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>


inline constexpr int kRate = PlayerStream::kPreferredRate;
inline constexpr int kChannels = PlayerStream::kOutputChannels;
inline constexpr int kWindowFrames = kRate / 100; // 10 ms envelope steps
inline constexpr double kSilence = 200.0;         // RMS below this is no sound

// The loudness of each 10 ms of interleaved 16-bit sound.
inline std::vector<double> envelope(const std::int16_t* samples, std::size_t count)
{
    std::vector<double> out;
    const std::size_t step = static_cast<std::size_t>(kWindowFrames) * kChannels;
    for (std::size_t start = 0; start + step <= count; start += step) {
        double sum = 0;
        for (std::size_t i = start; i < start + step; ++i)
            sum += double(samples[i]) * samples[i];
        out.push_back(std::sqrt(sum / double(step)));
    }
    return out;
}

inline double correlation(const std::vector<double>& a, std::size_t offset, const std::vector<double>& b)
{
    if (offset + b.size() > a.size())
        return -1;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        ab += a[offset + i] * b[i];
        aa += a[offset + i] * a[offset + i];
        bb += b[i] * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -1;
}

inline QString run(const QString& program, const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Copies an English voice pack made by espeak-ng into the folder. The pack
// is made once for the whole test program: every clock speaks the same
// words, and making them again for each clock only costs time.
inline bool copyEnglishPack(const QString& folder)
{
    static QTemporaryDir made;
    static const bool haveMade = made.isValid()
        && !run(QStringLiteral(ZEPA_VOICE_TOOL), {QStringLiteral("make"), QStringLiteral("--order"), QStringLiteral("english"),
                                                  QStringLiteral("--voice"), QStringLiteral("en"), made.filePath(QStringLiteral("English"))})
                .isEmpty();
    if (!haveMade || !QDir().mkpath(folder))
        return false;
    const QDir pack(made.filePath(QStringLiteral("English")));
    const QStringList files = pack.entryList(QDir::Files);
    return !files.isEmpty() && std::all_of(files.begin(), files.end(), [&](const QString& file) {
        return QFile::copy(pack.filePath(file), QDir(folder).filePath(file));
    });
}

// A talking clock of its own in an X server of its own: a working folder
// with an English voice pack made by espeak-ng and the given settings, the
// sound it plays captured by SDL's disk driver.
class DesktopClock final {
public:
    // Empty when all went well, else what did not. Without settings the
    // folder holds no zepa01.ini.
    QString launch(const std::optional<QByteArray>& settings)
    {
        if (!m_work.isValid())
            return QStringLiteral("no working folder");
        if (!copyEnglishPack(voiceFolder()))
            return QStringLiteral("no voice pack");
        if (settings) {
            QFile file(settingsFile());
            if (!file.open(QIODevice::WriteOnly) || file.write(*settings) != settings->size())
                return QStringLiteral("no settings file");
        }
        if (m_xvfb.display().isEmpty())
            return QStringLiteral("Xvfb did not start");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_xvfb.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), soundFile());
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_work.path());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithThisProcess(m_process);
        m_process.start(QStringLiteral(ZEPA_CLOCK), {});
        if (!m_process.waitForStarted())
            return QStringLiteral("the clock did not start");
        return {};
    }

    // Waits for the clock's window and gives it the keyboard focus.
    QString waitForWindow()
    {
        m_window = m_xvfb.focusWindow(QStringLiteral("zepatone"));
        if (m_window.isEmpty())
            return QStringLiteral("the clock's window did not appear; %1").arg(whatTheClockDoes());
        return {};
    }

    // Where the clock is, for a failure to name: ended, or each of its
    // threads with what it waits in (the kernel's wait channel and system
    // call), which tells a lock that is never let go from a slow start.
    [[nodiscard]] QString whatTheClockDoes() const
    {
        if (m_process.state() != QProcess::Running)
            return QStringLiteral("it ended with exit code %1; %2").arg(m_process.exitCode()).arg(whatTheServerDoes());
        // Asked from another thread than the one that started it, the
        // process object may not have seen it end yet: the kernel says.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (stat.open(QIODevice::ReadOnly)
            && QString::fromLatin1(stat.readAll()).section(QLatin1Char(')'), -1).trimmed().startsWith(QLatin1Char('Z')))
            return QStringLiteral("it has ended; %1").arg(whatTheServerDoes());
        const QString task = QStringLiteral("/proc/%1/task").arg(m_process.processId());
        QStringList threads;
        for (const QString& id : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const auto read = [&](const char* name) {
                QFile file(task + QLatin1Char('/') + id + QLatin1Char('/') + QLatin1String(name));
                return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed() : QString();
            };
            threads << QStringLiteral("%1 in %2 (system call %3)")
                           .arg(read("comm"), read("wchan"), read("syscall").section(QLatin1Char(' '), 0, 0));
        }
        return QStringLiteral("it runs, its threads: %1").arg(threads.join(QStringLiteral(", ")));
    }

    // Whether the clock's X server still runs and takes a client now.
    [[nodiscard]] QString whatTheServerDoes() const
    {
        if (!QFileInfo::exists(QStringLiteral("/proc/%1").arg(m_xvfb.processId())))
            return QStringLiteral("its X server %1 has ended").arg(m_xvfb.display());
        const QString size = m_xvfb.xdotool({QStringLiteral("getdisplaygeometry")});
        return size.isEmpty() ? QStringLiteral("its X server %1 runs and takes no client").arg(m_xvfb.display())
                              : QStringLiteral("its X server %1 runs and takes a client (%2)").arg(m_xvfb.display(), size);
    }

    QString start(const std::optional<QByteArray>& settings)
    {
        QString failure = launch(settings);
        return failure.isEmpty() ? waitForWindow() : failure;
    }

    ~DesktopClock()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    [[nodiscard]] const Xvfb& xvfb() const { return m_xvfb; }
    [[nodiscard]] QString voiceFolder() const { return m_work.filePath(QStringLiteral("English")); }
    [[nodiscard]] QString soundFile() const { return m_work.filePath(QStringLiteral("sound.raw")); }
    [[nodiscard]] QString settingsFile() const { return m_work.filePath(QStringLiteral("zepa01.ini")); }
    // The main window's id, as xdotool names it.
    [[nodiscard]] const QString& window() const { return m_window; }

    // Keys pressed one after the other, as a user types them, each given a
    // moment to take effect (a menu to open) before the next.
    void press(const QStringList& keys) const
    {
        for (const QString& key : keys) {
            m_xvfb.xdotool({QStringLiteral("key"), key});
            QThread::msleep(150);
        }
    }

    // How many menus are open: each shown menu is a window of its own,
    // titled with the program's name.
    [[nodiscard]] int openMenus() const
    {
        const QStringList shown = m_xvfb.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                                  QStringLiteral("zepatone")})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return int(std::count_if(shown.begin(), shown.end(), [this](const QString& window) {
            return m_xvfb.xdotool({QStringLiteral("getwindowname"), window}) == QLatin1String("zepatone");
        }));
    }

    // Whether something is heard within the given time from now on, the
    // clock then given time to fall quiet again.
    [[nodiscard]] bool speaks(int withinMs) const
    {
        const std::size_t before = heard().size();
        const QDeadlineTimer deadline(withinMs);
        while (!deadline.hasExpired()) {
            const std::vector<double> now = heard();
            if (std::any_of(now.begin() + long(std::min(before, now.size())), now.end(), [](double v) { return v > kSilence; })) {
                waitForQuiet();
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    // Until half a second has passed with nothing loud reaching the output.
    void waitForQuiet() const
    {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            const std::vector<double> now = heard();
            const auto loud = std::find_if(now.rbegin(), now.rend(), [](double v) { return v > kSilence; });
            if (loud == now.rend() || std::distance(now.rbegin(), loud) > 50)
                return;
            QThread::msleep(100);
        }
    }

    // The value zepa01.ini holds under the key after File > Save Setting,
    // chosen from the keyboard: the File menu's second item.
    [[nodiscard]] QByteArray savedSetting(const QByteArray& key) const
    {
        QFile::remove(settingsFile());
        press({QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Return")});
        QFile file(settingsFile());
        const QDeadlineTimer deadline(5000);
        while (!file.exists() && !deadline.hasExpired())
            QThread::msleep(50);
        if (!file.open(QIODevice::ReadOnly))
            return "(not saved)";
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].trimmed() == "*" + key)
                return lines[i + 1].trimmed();
        return "(no such key)";
    }

    // Opens a window of the program with the keys, gives it the keyboard and
    // closes it with the other keys. Empty when all went well, else what did
    // not, naming the window as told.
    QString openAndClose(const QStringList& openKeys, const QString& title, const QString& told, const QStringList& closeKeys) const
    {
        press(openKeys);
        if (!shows(title, true, 10000))
            return QStringLiteral("%1 did not open").arg(told);
        const QString window = m_xvfb.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
        m_xvfb.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        press(closeKeys);
        if (shows(title, false, 10000))
            return QStringLiteral("%1 did not close").arg(told);
        return {};
    }

    // Opens and closes the program's other windows from the keyboard, as a
    // user does before the alarm rings: the Language Setting dialog and the
    // Info box. Empty when all went well, else what did not.
    QString openAndCloseOtherWindows() const
    {
        if (m_xvfb.focusWindow(QStringLiteral("zepatone")).isEmpty())
            return QStringLiteral("no window to work in");
        QString failure = openAndClose({QStringLiteral("alt+f"), QStringLiteral("Return")}, QStringLiteral("Language Setting"),
                                       QStringLiteral("the Language Setting"), {QStringLiteral("alt+c")});
        if (!failure.isEmpty())
            return failure;
        if (m_xvfb.focusWindow(QStringLiteral("zepatone")).isEmpty())
            return QStringLiteral("the window went away");
        failure = openAndClose({QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")},
                               QStringLiteral("Zepatone ver 1.03"), QStringLiteral("the Info box"), {QStringLiteral("Return")});
        if (!failure.isEmpty())
            return failure;
        return {};
    }

    // How many 10 ms steps have reached the output so far: where the sound
    // is now, without reading it.
    [[nodiscard]] std::size_t heardSteps() const
    {
        return std::size_t(QFileInfo(soundFile()).size()) / (std::size_t(kWindowFrames) * kChannels * sizeof(std::int16_t));
    }

    // The loudness of what has reached the output so far, 10 ms a step.
    [[nodiscard]] std::vector<double> heard() const
    {
        QFile sound(soundFile());
        if (!sound.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = sound.readAll();
        return envelope(reinterpret_cast<const std::int16_t*>(bytes.constData()), std::size_t(bytes.size()) / 2);
    }

    // Whether a window of that title is shown, after waiting up to the
    // given time for it to be so.
    [[nodiscard]] bool shows(const QString& title, bool shown, int waitMs) const
    {
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            const bool found = !m_xvfb.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                QStringLiteral("^%1$").arg(title)})
                                    .isEmpty();
            if (found == shown || deadline.hasExpired())
                return found;
            QThread::msleep(50);
        }
    }

private:
    QTemporaryDir m_work;
    Xvfb m_xvfb;
    QProcess m_process;
    QString m_window;
};

inline bool haveDesktopTools()
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

inline QByteArray settingsWithAlarmAt(const QString& alarm, const QString& interval = QStringLiteral("Nothing"))
{
    return QStringLiteral("*TimeInterval\r\n%2\r\n*EngloN\r\nEnglish\r\n*Language\r\nEnglish\r\n"
                          "*AlrmoN\r\noFF\r\n*AlmTim\r\n%1\r\n")
        .arg(alarm, interval)
        .toLatin1();
}

// An alarm time that will not ring while a test runs.
inline QString halfADayAway()
{
    return QTime::currentTime().addSecs(12 * 3600).toString(QStringLiteral("HH:mm"));
}
