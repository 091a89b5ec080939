#include "tests/e2e/DesktopClock.h"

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
#include <numeric>
#include <optional>
#include <vector>

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void timeButtonSpeaksAndFileMenuEnds();
    void languageSettingFromTheKeyboard_data();
    void languageSettingFromTheKeyboard();
    void menusFromTheKeyboard_data();
    void menusFromTheKeyboard();
    void escapeFromAnEmptyMenu();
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
    QTest::addRow("Alt+F, Right to Language, Escape, Space presses Time")
        << QStringList{"alt+f", "Right", "Escape", "space"} << 0 << true << QByteArray();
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
