#include "core/ClipPlayer.h"
#include "core/SpokenTime.h"
#include "core/WavDecoder.h"
#include "tests/support/Xvfb.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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

namespace {

constexpr int kRate = PlayerStream::kPreferredRate;
constexpr int kChannels = PlayerStream::kOutputChannels;
constexpr int kWindowFrames = kRate / 100; // 10 ms envelope steps
constexpr double kSilence = 200.0;         // RMS below this is no sound

// The loudness of each 10 ms of interleaved 16-bit sound.
std::vector<double> envelope(const std::int16_t* samples, std::size_t count)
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

double correlation(const std::vector<double>& a, std::size_t offset, const std::vector<double>& b)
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

QString run(const QString& program, const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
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
        if (run(QStringLiteral(ZEPA_VOICE_TOOL), {QStringLiteral("make"), QStringLiteral("--order"), QStringLiteral("english"),
                                                  QStringLiteral("--voice"), QStringLiteral("en"), voiceFolder()})
                .isEmpty())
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
            return QStringLiteral("the clock's window did not appear");
        return {};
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

    // Opens and closes the program's other windows from the keyboard, as a
    // user does before the alarm rings: the Language Setting dialog and the
    // Info box. Empty when all went well, else what did not.
    QString openAndCloseOtherWindows() const
    {
        if (m_xvfb.focusWindow(QStringLiteral("zepatone")).isEmpty())
            return QStringLiteral("no window to work in");
        press({QStringLiteral("alt+f"), QStringLiteral("Return")});
        const QString setting = QStringLiteral("Language Setting");
        if (!shows(setting, true, 10000))
            return QStringLiteral("the Language Setting did not open");
        const QString dialog = m_xvfb.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), setting});
        m_xvfb.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
        press({QStringLiteral("alt+c")});
        if (shows(setting, false, 10000))
            return QStringLiteral("the Language Setting did not close");
        if (m_xvfb.focusWindow(QStringLiteral("zepatone")).isEmpty())
            return QStringLiteral("the window went away");
        press({QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        const QString info = QStringLiteral("Zepatone ver 1.03");
        if (!shows(info, true, 10000))
            return QStringLiteral("the Info box did not open");
        const QString box = m_xvfb.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), info});
        m_xvfb.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
        press({QStringLiteral("Return")});
        if (shows(info, false, 10000))
            return QStringLiteral("the Info box did not close");
        return {};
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

bool haveDesktopTools()
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

QByteArray settingsWithAlarmAt(const QString& alarm, const QString& interval = QStringLiteral("Nothing"))
{
    return QStringLiteral("*TimeInterval\r\n%2\r\n*EngloN\r\nEnglish\r\n*Language\r\nEnglish\r\n"
                          "*AlrmoN\r\noFF\r\n*AlmTim\r\n%1\r\n")
        .arg(alarm, interval)
        .toLatin1();
}

// An alarm time that will not ring while a test runs.
QString halfADayAway()
{
    return QTime::currentTime().addSecs(12 * 3600).toString(QStringLiteral("HH:mm"));
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void timeButtonSpeaksAndFileMenuEnds();
    void languageSettingFromTheKeyboard_data();
    void languageSettingFromTheKeyboard();
    void menusFromTheKeyboard_data();
    void menusFromTheKeyboard();
    void escapeFromAnEmptyMenu();
    void stopWhileAClipPlays();
    void quietHoursFromTheKeyboard();
    void cleanupTestCase()
    {
        m_menuClock.reset();
        m_keysClock.reset();
    }
    void commandLine_data();
    void commandLine();

private:
    // One clock serves every row of each keyboard table.
    std::unique_ptr<DesktopClock> m_menuClock;
    std::unique_ptr<DesktopClock> m_keysClock;
};

void TestDesktop::timeButtonSpeaksAndFileMenuEnds()
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString voiceFolder = work.filePath(QStringLiteral("English"));
    QVERIFY(!run(QStringLiteral(ZEPA_VOICE_TOOL), {QStringLiteral("make"), QStringLiteral("--order"), QStringLiteral("english"),
                                                 QStringLiteral("--voice"), QStringLiteral("en"), voiceFolder})
                 .isEmpty());

    // English in use and chosen; no interval, and the alarm half a day away,
    // so nothing but the button speaks.
    const QString alarm = QTime::currentTime().addSecs(12 * 3600).toString(QStringLiteral("HH:mm"));
    QFile settings(work.filePath(QStringLiteral("zepa01.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("*TimeInterval\r\nNothing\r\n*EngloN\r\nEnglish\r\n*Language\r\nEnglish\r\n"
                                  "*AlrmoN\r\noFF\r\n*AlmTim\r\n%1\r\n")
                       .arg(alarm)
                       .toLatin1());
    settings.close();

    Xvfb xvfb;
    QVERIFY2(!xvfb.display().isEmpty(), "Xvfb did not start");
    const QString soundFile = work.filePath(QStringLiteral("sound.raw"));

    QProcess clock;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), xvfb.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), soundFile);
    clock.setProcessEnvironment(env);
    clock.setWorkingDirectory(work.path());
    clock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clock.start(QStringLiteral(ZEPA_CLOCK), {});
    QVERIFY(clock.waitForStarted());

    QVERIFY2(!xvfb.focusWindow(QStringLiteral("zepatone")).isEmpty(), "the clock's window did not appear");

    // "Time" holds the keyboard focus when the window opens. The minute is
    // taken when the announcement starts; a press that straddles a minute's
    // end is tried again.
    QStringList expected;
    for (int attempt = 0; attempt < 3 && expected.isEmpty(); ++attempt) {
        if (QTime::currentTime().second() >= 55)
            QThread::sleep(6);
        const QTime before = QTime::currentTime();
        xvfb.xdotool({QStringLiteral("key"), QStringLiteral("space")});
        const QTime after = QTime::currentTime();
        if (before.hour() == after.hour() && before.minute() == after.minute()) {
            const int hour12 = before.hour() % 12 == 0 ? 12 : before.hour() % 12;
            expected = spokenFileNames(ReadingOrder::English, hour12, before.minute());
        }
    }
    QVERIFY(!expected.isEmpty());

    // Wait for the words and half a second of quiet after them.
    std::vector<double> heard;
    bool spoke = false;
    for (int i = 0; i < 100; ++i) {
        QThread::msleep(100);
        QFile sound(soundFile);
        if (!sound.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = sound.readAll();
        heard = envelope(reinterpret_cast<const std::int16_t*>(bytes.constData()), std::size_t(bytes.size()) / 2);
        const auto loud = std::find_if(heard.rbegin(), heard.rend(), [](double v) { return v > kSilence; });
        spoke = loud != heard.rend();
        if (spoke && std::distance(heard.rbegin(), loud) > 50)
            break;
    }
    QVERIFY2(spoke, "nothing was heard");

    // Each file the time is spoken with must be found in the sound, in order,
    // one right after the other, and nothing after the last.
    std::size_t position = std::size_t(std::find_if(heard.begin(), heard.end(), [](double v) { return v > kSilence; }) - heard.begin());
    position = position > 5 ? position - 5 : 0;
    for (const QString& name : expected) {
        const std::optional<DecodedWav> clip = decodeWav(QDir(voiceFolder).filePath(name), kRate, kChannels);
        QVERIFY2(clip, qPrintable(name));
        const std::vector<double> word = envelope(clip->samples.data(), clip->samples.size());
        std::size_t best = position;
        double bestScore = -1;
        for (std::size_t offset = position; offset < position + 15 && offset < heard.size(); ++offset) {
            const double score = correlation(heard, offset, word);
            if (score > bestScore) {
                bestScore = score;
                best = offset;
            }
        }
        QVERIFY2(bestScore > 0.95, qPrintable(QStringLiteral("%1 not heard where expected (%2)").arg(name).arg(bestScore)));
        position = best + word.size();
    }
    const double after = std::accumulate(heard.begin() + long(std::min(position + 3, heard.size())), heard.end(), 0.0,
                                         [](double m, double v) { return std::max(m, v); });
    QVERIFY2(after < kSilence, "more was said than the time");

    // File > End, from the keyboard: the last item of the File menu.
    xvfb.xdotool({QStringLiteral("key"), QStringLiteral("alt+f")});
    QThread::msleep(300);
    xvfb.xdotool({QStringLiteral("key"), QStringLiteral("Up")});
    xvfb.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(clock.waitForFinished(10000), "the clock did not end");
    QCOMPARE(clock.exitStatus(), QProcess::NormalExit);
    QCOMPARE(clock.exitCode(), 0);
}

void TestDesktop::languageSettingFromTheKeyboard_data()
{
    QTest::addColumn<QStringList>("keys"); // as xdotool names them
    QTest::addColumn<bool>("closed");
    QTest::addRow("F10, Enter") << QStringList{"F10", "Return"} << true;
    QTest::addRow("F10, Space") << QStringList{"F10", "space"} << true;
    QTest::addRow("F10, Down, Enter") << QStringList{"F10", "Down", "Return"} << true;
    QTest::addRow("F10, C") << QStringList{"F10", "c"} << true;
    QTest::addRow("Alt+C") << QStringList{"alt+c"} << true;
    QTest::addRow("F10, Escape") << QStringList{"F10", "Escape"} << false;
}

// File > Language Set is the File menu's first item: Alt+F highlights it and
// Enter alone opens the dialog. The dialog's menu-bar item Close then works
// from the keyboard as a menu-bar item does.
void TestDesktop::languageSettingFromTheKeyboard()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, closed);
    if (!haveDesktopTools())
        QSKIP("Xvfb or xdotool is not installed");
    if (!m_menuClock) {
        m_menuClock = std::make_unique<DesktopClock>();
        // The alarm half a day away: nothing speaks.
        const QString failure =
            m_menuClock->start(settingsWithAlarmAt(halfADayAway()));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    const DesktopClock& clock = *m_menuClock;
    const QString title = QStringLiteral("Language Setting");

    QVERIFY(!clock.xvfb().focusWindow(QStringLiteral("zepatone")).isEmpty());
    clock.xvfb().xdotool({QStringLiteral("key"), QStringLiteral("alt+f")});
    QThread::msleep(200);
    clock.xvfb().xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(clock.shows(title, true, 5000), "Alt+F, Enter did not open the Language Setting");
    const QString dialog = clock.xvfb().xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
    clock.xvfb().xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});

    // From the first row's folder name (past O.K. and Cancel, and the row's
    // box), where Space and Enter would press nothing of the dialog's own.
    clock.xvfb().xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")});
    clock.xvfb().xdotool(QStringList{QStringLiteral("key")} + keys);
    QCOMPARE(!clock.shows(title, !closed, 3000), closed);
    if (!closed) {
        clock.xvfb().xdotool({QStringLiteral("key"), QStringLiteral("alt+c")});
        QVERIFY(!clock.shows(title, false, 3000));
    }
}

void TestDesktop::menusFromTheKeyboard_data()
{
    QTest::addColumn<QStringList>("keys");         // as xdotool names them
    QTest::addColumn<int>("menus");                // how many are open after them
    QTest::addColumn<bool>("timePressed");         // whether the last key pressed Time
    QTest::addColumn<QByteArray>("interval");      // what Save Setting then writes; empty: not looked at
    // The clock starts with the interval 1hour. A menu opened by its key
    // highlights its first item without opening that item's submenu.
    QTest::addRow("Alt+S opens Setting alone") << QStringList{"alt+s"} << 1 << false << QByteArray("1hour");
    QTest::addRow("Alt+S, Right opens Time Announce Interval") << QStringList{"alt+s", "Right"} << 2 << false << QByteArray();
    QTest::addRow("Alt+S, Down, Return opens Alarm and keeps the interval")
        << QStringList{"alt+s", "Down", "Return"} << 2 << false << QByteArray("1hour");
    QTest::addRow("Alt+S, Right, Return chooses Nothing") << QStringList{"alt+s", "Right", "Return"} << 0 << false
                                                         << QByteArray("Nothing");
    // One Escape out of a menu gives the keyboard back to the focused
    // control: Time, which Space then presses.
    QTest::addRow("F10, Escape, Space presses Time") << QStringList{"F10", "Escape", "space"} << 0 << true << QByteArray();
    QTest::addRow("Alt+L, Escape, Space presses Time") << QStringList{"alt+l", "Escape", "space"} << 0 << true << QByteArray();
    QTest::addRow("Alt+S, Right, Escape closes the submenu alone")
        << QStringList{"alt+s", "Right", "Escape"} << 1 << false << QByteArray();
    QTest::addRow("Alt+S, Right, Escape, Escape, Space presses Time")
        << QStringList{"alt+s", "Right", "Escape", "Escape", "space"} << 0 << true << QByteArray();
}

// The menus worked with the keys a user presses, in the real window.
void TestDesktop::menusFromTheKeyboard()
{
    QFETCH(QStringList, keys);
    QFETCH(int, menus);
    QFETCH(bool, timePressed);
    QFETCH(QByteArray, interval);
    if (!haveDesktopTools())
        QSKIP("Xvfb or xdotool is not installed");
    if (!m_keysClock) {
        m_keysClock = std::make_unique<DesktopClock>();
        const QString failure = m_keysClock->start(settingsWithAlarmAt(halfADayAway(), QStringLiteral("1hour")));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    const DesktopClock& clock = *m_keysClock;
    QVERIFY(!clock.xvfb().focusWindow(QStringLiteral("zepatone")).isEmpty());
    QCOMPARE(clock.openMenus(), 0);

    clock.press(keys);
    const int open = clock.openMenus();
    const bool spoke = timePressed && clock.speaks(5000);
    // Whatever the row left open is closed before anything is compared, so
    // that a failed row leaves the next one a window at rest.
    for (int i = 0; i < open; ++i)
        clock.press({QStringLiteral("Escape")});
    QCOMPARE(open, menus);
    QCOMPARE(spoke, timePressed);
    if (!interval.isEmpty())
        QCOMPARE(clock.savedSetting("TimeInterval"), interval);
}

// In a folder without zepa01.ini the Language menu has no item: its key
// highlights the menu's name alone, and Escape gives the keyboard back.
void TestDesktop::escapeFromAnEmptyMenu()
{
    if (!haveDesktopTools())
        QSKIP("Xvfb or xdotool is not installed");
    DesktopClock clock;
    const QString failure = clock.start(std::nullopt);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Space reaches Time, which says nothing without a language; F10 then
    // opens File, whose first item Enter chooses.
    clock.press({QStringLiteral("alt+l"), QStringLiteral("Escape"), QStringLiteral("space"), QStringLiteral("F10"),
                 QStringLiteral("Return")});
    QVERIFY2(clock.shows(QStringLiteral("Language Setting"), true, 5000), "F10, Enter did not open the Language Setting");
}

// Space, Return and keypad Enter on Stop, pressed while a word of the alarm
// is playing, stop the alarm on that one press, whether the key comes from
// the keyboard or is sent to the window, and after the program's other
// windows have come and gone: the announcement under way ends and no other
// follows, neither a repeat nor one of Time. One clock rings for each key and
// way, all at one alarm minute.
void TestDesktop::stopWhileAClipPlays()
{
    if (!haveDesktopTools())
        QSKIP("Xvfb or xdotool is not installed");
    struct Press {
        QString key;
        bool toWindow; // sent to the window, as `xdotool key --window` does, or typed
    };
    const std::vector<Press> presses{{QStringLiteral("space"), false},   {QStringLiteral("Return"), false},
                                     {QStringLiteral("KP_Enter"), false}, {QStringLiteral("space"), true},
                                     {QStringLiteral("Return"), true},    {QStringLiteral("KP_Enter"), true}};
    const auto name = [](const Press& press) {
        return press.key + (press.toWindow ? QStringLiteral(" sent to the window") : QStringLiteral(" typed"));
    };

    // The alarm rings from the first tick in seconds 0 to 20 of its minute;
    // the clocks are started and their other windows worked before it.
    const QDateTime started = QDateTime::currentDateTime();
    const QDateTime alarm = started.addSecs((started.time().second() < 25 ? 60 : 120) - started.time().second());
    std::vector<std::unique_ptr<DesktopClock>> clocks;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        clocks.push_back(std::make_unique<DesktopClock>());
        const QString failure = clocks.back()->launch(settingsWithAlarmAt(alarm.toString(QStringLiteral("HH:mm"))));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        QString failure = clocks[i]->waitForWindow();
        if (failure.isEmpty())
            failure = clocks[i]->openAndCloseOtherWindows();
        QVERIFY2(failure.isEmpty(), qPrintable(name(presses[i]) + QStringLiteral(": ") + failure));
    }
    QVERIFY2(QDateTime::currentDateTime() < alarm, "the clocks were not ready before the alarm minute");

    // The longest announcement the alarm's minute or the next can make.
    qsizetype longest = 0;
    for (const QDateTime& moment : {alarm, alarm.addSecs(60)}) {
        qsizetype length = 0;
        const int hour = moment.time().hour();
        for (const QString& clip : spokenFileNames(ReadingOrder::English, hour % 12 == 0 ? 12 : hour % 12, moment.time().minute())) {
            const std::optional<DecodedWav> decoded = decodeWav(QDir(clocks.front()->voiceFolder()).filePath(clip), kRate, kChannels);
            QVERIFY2(decoded, qPrintable(clip));
            length += qsizetype(decoded->frames()) / kWindowFrames;
        }
        longest = std::max(longest, length);
    }

    // Each clock gets its key past the first repeat, in the middle of a
    // word; all ring at once, so they are watched side by side.
    std::vector<std::size_t> pressedAt(clocks.size(), 0);
    const QDeadlineTimer deadline(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(alarm)) + 30000);
    while (!deadline.hasExpired() && std::count(pressedAt.begin(), pressedAt.end(), 0) > 0) {
        for (std::size_t i = 0; i < clocks.size(); ++i) {
            if (pressedAt[i] > 0)
                continue;
            const DesktopClock& clock = *clocks[i];
            const std::vector<double> heard = clock.heard();
            const std::size_t loud = std::size_t(std::count_if(heard.begin(), heard.end(), [](double v) { return v > kSilence; }));
            if (heard.size() > 5 && loud > std::size_t(longest) && heard[heard.size() - 1] > kSilence
                && heard[heard.size() - 2] > kSilence) {
                if (presses[i].toWindow)
                    clock.xvfb().xdotool({QStringLiteral("key"), QStringLiteral("--window"), clock.window(), presses[i].key});
                else
                    clock.xvfb().xdotool({QStringLiteral("key"), presses[i].key});
                pressedAt[i] = heard.size();
            }
        }
        QThread::msleep(10);
    }

    // A repeat follows at once on the one before; after the press only what
    // is left of the announcement under way may be heard. Every key and way
    // is tried, and all that failed are told together.
    QThread::msleep(std::chrono::milliseconds(longest * 10 + 4000).count());
    QStringList failed;
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        const QString what = name(presses[i]);
        if (pressedAt[i] == 0) {
            failed << what + QStringLiteral(": the alarm was not heard");
            continue;
        }
        const std::vector<double> heard = clocks[i]->heard();
        const auto last = std::find_if(heard.rbegin(), heard.rend(), [](double v) { return v > kSilence; });
        QVERIFY(last != heard.rend());
        const std::size_t lastLoud = heard.size() - 1 - std::size_t(std::distance(heard.rbegin(), last));
        if (lastLoud >= pressedAt[i] + std::size_t(longest) + 30)
            failed << QStringLiteral("%1: sound %2 ms after the press").arg(what).arg((lastLoud - pressedAt[i]) * 10);
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral("; "))));
}

// Setting > Quiet Hours… worked by keys alone on the real window: Alt+S,
// Down past Alarm to the item, Enter; in the dialog Space, Tab and typed digits, Enter
// for O.K.; From equal to To refused with a message that Enter closes,
// Escape then cancels. What O.K. took is what File > Save Setting writes.
void TestDesktop::quietHoursFromTheKeyboard()
{
    if (!haveDesktopTools())
        QSKIP("Xvfb or xdotool is not installed");
    DesktopClock clock;
    const QString failure =
        clock.start(settingsWithAlarmAt(QTime::currentTime().addSecs(12 * 3600).toString(QStringLiteral("HH:mm"))));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const Xvfb& x = clock.xvfb();
    const QString title = QStringLiteral("Quiet Hours");
    const auto keys = [&x](const QStringList& names) {
        for (const QString& name : names) {
            x.xdotool({QStringLiteral("key"), name});
            // Typed digits a moment apart still make one number for a list.
            QThread::msleep(60);
        }
    };
    // The pointer away from where the menus open, so that only keys choose.
    x.xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    const auto openDialog = [&] {
        QVERIFY(!x.focusWindow(QStringLiteral("zepatone")).isEmpty());
        keys({"alt+s"});
        QThread::msleep(300);
        keys({"Down", "Down", "Return"});
        QVERIFY2(clock.shows(title, true, 5000), "Setting > Quiet Hours did not open the dialog");
        const QString dialog = x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                          QStringLiteral("^%1$").arg(title)});
        x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
        // The dialog puts its focus on the check box once it is shown.
        QThread::msleep(300);
    };
    const auto save = [&] {
        QVERIFY(!x.focusWindow(QStringLiteral("zepatone")).isEmpty());
        keys({"alt+f"});
        QThread::msleep(200);
        keys({"Down", "Return"});
        QThread::msleep(500);
    };
    const auto saved = [&clock] {
        QFile file(clock.settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    openDialog();
    if (QTest::currentTestFailed())
        return;
    keys({"space", "Tab", "2", "3", "Tab", "3", "0", "Tab", "0", "6", "Tab", "1", "5", "Return"});
    QVERIFY2(!clock.shows(title, false, 3000), "O.K. did not close the dialog");
    save();
    // Written after the alarm time, as the last pair.
    QTRY_VERIFY_WITH_TIMEOUT(saved().endsWith("\r\n*QuietHours\r\n23:30-06:15\r\n"), 5000);

    // From equal to To: refused, the dialog stays, Escape then leaves the
    // hours as they were.
    openDialog();
    if (QTest::currentTestFailed())
        return;
    keys({"Tab", "Tab", "Tab", "2", "3", "Tab", "3", "0", "Return"});
    QVERIFY2(clock.shows(title, true, 1000), "the dialog closed on From equal to To");
    QThread::msleep(300);
    const QString dialogs = x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                       QStringLiteral("^%1$").arg(title)});
    QCOMPARE(dialogs.split(QLatin1Char('\n')).size(), 2); // the dialog and its message
    keys({"Return"});
    QThread::msleep(300);
    keys({"Escape"});
    QVERIFY2(!clock.shows(title, false, 3000), "Escape did not close the dialog");
    save();
    QThread::msleep(300);
    QVERIFY(saved().contains("*QuietHours\r\n23:30-06:15\r\n"));
}

void TestDesktop::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("window");
    QTest::addColumn<int>("exitCode"); // of a run that opens no window
    QTest::addColumn<QString>("output"); // how standard output begins
    QTest::addColumn<QString>("error");  // what standard error holds before a refusal's usage line

    const QString help = QStringLiteral("Usage: zepatone [");
    // The settings choose English, whose folder is missing: the one warning
    // about it is all the window's run writes.
    QTest::addRow("no arguments: the window, and the missing voice folder on standard error")
        << QStringList{} << true << 0 << QString()
        << QStringLiteral("make it with: zepatone-voice make --order english English\n");
    QTest::addRow("--help") << QStringList{"--help"} << false << 0 << help << QString();
    QTest::addRow("-h") << QStringList{"-h"} << false << 0 << help << QString();
    QTest::addRow("--version") << QStringList{"--version"} << false << 0 << QStringLiteral("zepatone " ZEPA_VERSION "\n")
                               << QString();
    QTest::addRow("--help wins over --version") << QStringList{"--version", "--help"} << false << 0 << help << QString();
    QTest::addRow("an unknown option") << QStringList{"--bogus"} << false << 2 << QString()
                                       << QStringLiteral("zepatone: Unknown option 'bogus'.\n");
    QTest::addRow("an unknown option after a known one")
        << QStringList{"--help", "-x"} << false << 2 << QString() << QStringLiteral("zepatone: Unknown option 'x'.\n");
    QTest::addRow("a value given to --help") << QStringList{"--help=all"} << false << 2 << QString()
                                             << QStringLiteral("zepatone: Unexpected value after '--help'.\n");
    QTest::addRow("a folder given as an argument") << QStringList{"English"} << false << 2 << QString()
                                                   << QStringLiteral("zepatone: unexpected argument 'English'\n");
}

void TestDesktop::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, window);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QFile settings(work.filePath(QStringLiteral("zepa01.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("*TimeInterval\r\nNothing\r\n*EngloN\r\nEnglish\r\n*Language\r\nEnglish\r\n");
    settings.close();

    // A run that is to answer and end gets no display at all: were it to
    // open a window it would fail to start the window system.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    std::unique_ptr<Xvfb> xvfb;
    if (window) {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        xvfb = std::make_unique<Xvfb>();
        QVERIFY2(!xvfb->display().isEmpty(), "Xvfb did not start");
        env.insert(QStringLiteral("DISPLAY"), xvfb->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    QProcess clock;
    clock.setProcessEnvironment(env);
    clock.setWorkingDirectory(work.path());
    clock.start(QStringLiteral(ZEPA_CLOCK), arguments);
    QVERIFY(clock.waitForStarted());

    if (window) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(env);
        QString found;
        // A sanitizer build on a busy two-core machine can take well over
        // ten seconds to show its window.
        const QDeadlineTimer shown(std::chrono::seconds(60));
        while (found.isEmpty() && !shown.hasExpired() && clock.state() == QProcess::Running) {
            xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--pid"), QString::number(clock.processId())});
            xdotool.waitForFinished(10000);
            found = QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
            if (found.isEmpty())
                QThread::msleep(100);
        }
        QVERIFY2(!found.isEmpty(), "no window appeared");
        clock.terminate();
        QVERIFY(clock.waitForFinished(10000));
    } else {
        QVERIFY2(clock.waitForFinished(10000), "the clock did not end");
        QCOMPARE(clock.exitStatus(), QProcess::NormalExit);
        QCOMPARE(clock.exitCode(), exitCode);
    }
    const QString printed = QString::fromLocal8Bit(clock.readAllStandardOutput());
    const QString complained = QString::fromLocal8Bit(clock.readAllStandardError());
    if (window) {
        // Qt may add lines of its own about the X server; ours is there once.
        QCOMPARE(complained.count(QLatin1String("zepatone-voice make")), 1);
        QVERIFY2(complained.contains(error), qPrintable(complained));
    } else if (exitCode == 0) {
        QVERIFY2(printed.startsWith(output) && printed.endsWith(QLatin1Char('\n')), qPrintable(printed));
        QVERIFY2(complained.isEmpty(), qPrintable(complained));
    } else {
        // A refusal: the reason, then one short usage line, and nothing on
        // standard output.
        QVERIFY2(printed.isEmpty(), qPrintable(printed));
        QVERIFY2(complained.startsWith(error), qPrintable(complained));
        const QString rest = complained.mid(error.size());
        QVERIFY2(rest.startsWith(QLatin1String("Usage: zepatone [")) && rest.count(QLatin1Char('\n')) == 1
                     && rest.endsWith(QLatin1Char('\n')),
                 qPrintable(complained));
    }
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "test_desktop.moc"
