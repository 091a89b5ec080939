#include "tests/e2e/DesktopClock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// The alarm rung in the real program, apart from the other desktop tests: it
// waits for a whole minute to come and runs beside them.
class TestDesktopAlarm : public QObject {
    Q_OBJECT

private slots:
    void stopWhileAClipPlays();
};

// Space, Return and keypad Enter on Stop, pressed while a word of the alarm
// is playing, stop the alarm on that one press, whether the key comes from
// the keyboard or is sent to the window, and after the program's other
// windows have come and gone: the announcement under way ends and no other
// follows, neither a repeat nor one of Time. A key may also be sent to every
// window of the program while the keyboard is with none of them (the main
// window raised last, as a click leaves it): a window the program only hid
// would take the first press unseen and have the one sent to the main window
// arrive as if the key were held down. One clock rings for each key and way,
// all at one alarm minute.
void TestDesktopAlarm::stopWhileAClipPlays()
{
    if (!haveDesktopTools())
        QSKIP("Xvfb or xdotool is not installed");
    enum class Way {
        Typed,
        ToWindow,                 // as `xdotool key --window` sends it
        ToEveryWindowFromNowhere, // to each window of the program, the keyboard elsewhere
    };
    struct Press {
        QString key;
        Way way;
    };
    const std::vector<Press> presses{{QStringLiteral("space"), Way::Typed},
                                     {QStringLiteral("Return"), Way::Typed},
                                     {QStringLiteral("KP_Enter"), Way::Typed},
                                     {QStringLiteral("space"), Way::ToWindow},
                                     {QStringLiteral("Return"), Way::ToWindow},
                                     {QStringLiteral("KP_Enter"), Way::ToWindow},
                                     {QStringLiteral("space"), Way::ToEveryWindowFromNowhere},
                                     {QStringLiteral("Return"), Way::ToEveryWindowFromNowhere}};
    const auto name = [](const Press& press) {
        switch (press.way) {
        case Way::Typed:
            return press.key + QStringLiteral(" typed");
        case Way::ToWindow:
            return press.key + QStringLiteral(" sent to the window");
        case Way::ToEveryWindowFromNowhere:
            return press.key + QStringLiteral(" sent to every window, the keyboard elsewhere");
        }
        return press.key;
    };

    // The alarm rings from the first tick in seconds 0 to 20 of its minute;
    // the clocks are started and their other windows worked before it. That
    // took 3.3 s with the sanitizers on two cores kept busy by stress-ng; at
    // least 12 s are left for it.
    const QDateTime started = QDateTime::currentDateTime();
    const QDateTime alarm = started.addSecs((started.time().second() < 48 ? 60 : 120) - started.time().second());
    std::vector<std::unique_ptr<DesktopClock>> clocks;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        clocks.push_back(std::make_unique<DesktopClock>());
        const QString failure = clocks.back()->launch(settingsWithAlarmAt(alarm.toString(QStringLiteral("HH:mm"))));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    // Each clock has an X server of its own: their windows are worked side
    // by side.
    std::vector<QString> failures(clocks.size());
    {
        std::vector<std::thread> workers;
        for (std::size_t i = 0; i < clocks.size(); ++i)
            workers.emplace_back([&clocks, &failures, i] {
                failures[i] = clocks[i]->waitForWindow();
                if (failures[i].isEmpty())
                    failures[i] = clocks[i]->openAndCloseOtherWindows();
            });
        for (std::thread& worker : workers)
            worker.join();
    }
    for (std::size_t i = 0; i < clocks.size(); ++i)
        QVERIFY2(failures[i].isEmpty(), qPrintable(name(presses[i]) + QStringLiteral(": ") + failures[i]));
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
                const Xvfb& x = clock.xvfb();
                switch (presses[i].way) {
                case Way::Typed:
                    x.xdotool({QStringLiteral("key"), presses[i].key});
                    break;
                case Way::ToWindow:
                    x.xdotool({QStringLiteral("key"), QStringLiteral("--window"), clock.window(), presses[i].key});
                    break;
                case Way::ToEveryWindowFromNowhere:
                    x.xdotool({QStringLiteral("windowraise"), clock.window(), QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                               x.xdotool({QStringLiteral("search"), QStringLiteral("--maxdepth"), QStringLiteral("0"),
                                          QStringLiteral("--name"), QString()})});
                    x.xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("zepatone"), QStringLiteral("key"),
                               QStringLiteral("--window"), QStringLiteral("%@"), presses[i].key});
                    break;
                }
                // The press counts from when it was sent, which a busy
                // machine can make a while after the word was heard.
                pressedAt[i] = clock.heardSteps();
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

QTEST_GUILESS_MAIN(TestDesktopAlarm)
#include "test_desktop_alarm.moc"
