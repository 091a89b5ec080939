// How late the first sound of an announced minute reaches the output after
// the minute has begun. Runs the clock's main window with the one-minute
// interval and the real sound device on SDL's disk driver, whose output is
// a pipe read here as it is written, each piece stamped with the moment it
// arrived. The window's clock is the wall clock moved on by an offset that
// is set anew after each announcement, so that the next announced minute
// begins a few seconds later, at a varying fraction of a second.
//
//   bench_latency [MINUTES]     (default 8)

#include "app/frmZEPA.h"
#include "clock/Clock.h"
#include "languages/SlotTable.h"
#include "speech/SdlMediaDevice.h"
#include "speech/SpokenTime.h"
#include "tests/support/TestWav.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

constexpr int kBytesPerFrame = SdlMediaDevice::kOutputChannels * 2;
constexpr double kBytesPerMs = SdlMediaDevice::kPreferredRate * kBytesPerFrame / 1000.0;
// Louder than this counts as sound; exact silence and the resampler's faint
// ringing do not.
constexpr int kSoundLevel = 64;

class OffsetClock final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override
    {
        return QDateTime::currentDateTime().addMSecs(m_offsetMs);
    }
    // Sets the offset so that the clock reads wanted now.
    void setNow(const QDateTime& wanted)
    {
        m_offsetMs = QDateTime::currentDateTime().msecsTo(wanted);
    }

private:
    qint64 m_offsetMs = 0;
};

// Everything the disk driver wrote, and when each piece arrived.
class OutputPipe final {
public:
    struct Piece {
        Steady::time_point arrived;
        std::size_t end; // offset just past its last byte
    };

    explicit OutputPipe(const QByteArray& path)
        : m_path(path)
    {
    }

    void start()
    {
        m_reader = std::thread([this] { readAll(); });
    }
    void join()
    {
        if (m_reader.joinable())
            m_reader.join();
    }

    // The time at which the byte at offset reached the output: the piece
    // that held it arrived just after its last byte was written.
    [[nodiscard]] std::optional<Steady::time_point> timeOf(std::size_t offset) const
    {
        const auto piece = std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), offset,
            [](std::size_t o, const Piece& p) { return o < p.end; });
        if (piece == m_pieces.cend())
            return std::nullopt;
        const double msBeforeArrival = double(piece->end - offset) / kBytesPerMs;
        return piece->arrived - std::chrono::microseconds(std::llround(msBeforeArrival * 1000));
    }

    // The offset of the byte that reached the output at time t.
    [[nodiscard]] std::optional<std::size_t> offsetAt(Steady::time_point t) const
    {
        const auto piece = std::lower_bound(m_pieces.cbegin(), m_pieces.cend(), t,
            [](const Piece& p, Steady::time_point when) { return p.arrived < when; });
        if (piece == m_pieces.cend())
            return std::nullopt;
        const double msBefore = std::chrono::duration<double, std::milli>(piece->arrived - t).count();
        const auto back = std::size_t(std::llround(msBefore * kBytesPerMs));
        const std::size_t offset = back < piece->end ? piece->end - back : 0;
        return offset - offset % kBytesPerFrame;
    }

    // The first frame at or after offset in which a channel is loud.
    [[nodiscard]] std::optional<std::size_t> firstSoundFrom(std::size_t offset) const
    {
        for (std::size_t at = offset - offset % kBytesPerFrame; at + kBytesPerFrame <= m_bytes.size(); at += 2) {
            qint16 sample;
            std::memcpy(&sample, m_bytes.data() + at, sizeof sample);
            if (std::abs(int(sample)) > kSoundLevel)
                return at - at % kBytesPerFrame;
        }
        return std::nullopt;
    }

    [[nodiscard]] std::size_t size() const { return m_bytes.size(); }
    [[nodiscard]] const std::vector<Piece>& pieces() const { return m_pieces; }

private:
    void readAll()
    {
        const int fd = ::open(m_path.constData(), O_RDONLY); // waits for the driver to open it
        if (fd < 0)
            return;
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            const Steady::time_point arrived = Steady::now();
            m_bytes.insert(m_bytes.end(), buffer.data(), buffer.data() + n);
            m_pieces.push_back({arrived, m_bytes.size()});
        }
        ::close(fd);
    }

    QByteArray m_path;
    std::thread m_reader;
    std::vector<char> m_bytes;
    std::vector<Piece> m_pieces;
};

void writeVoiceFolder(const QDir& work, const QString& folder)
{
    work.mkpath(folder);
    for (const QString& name : requiredFileNames(ReadingOrder::Japanese)) {
        QFile file(work.filePath(folder + QLatin1Char('/') + name));
        if (file.open(QIODevice::WriteOnly))
            file.write(toneWav(660.0, 700));
    }
}

void writeSettings(const QDir& work, const QString& folder, const QTime& alarm)
{
    QFile file(work.filePath(QStringLiteral("zepa01.ini")));
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QStringList lines{QStringLiteral("*TimeInterval"), QStringLiteral("1min"), QStringLiteral("*ProgoN"), folder,
                            QStringLiteral("*Language"), QStringLiteral("Programer"), QStringLiteral("*AlrmoN"),
                            QStringLiteral("oFF"), QStringLiteral("*AlmTim"), alarm.toString(QStringLiteral("HH:mm"))};
    for (const QString& line : lines)
        file.write(line.toLatin1() + "\r\n");
}

// A reading later than now at which a minute begins leadMs later.
QDateTime minuteBeginningIn(const QDateTime& now, qint64 leadMs)
{
    const QDateTime then = now.addMSecs(leadMs);
    const QDateTime nextMinute = QDateTime(then.date(), QTime(then.time().hour(), then.time().minute())).addSecs(60);
    return nextMinute.addMSecs(-leadMs);
}

} // namespace

int main(int argc, char* argv[])
{
    const int minutes = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 8;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QDir work(tmp.path());
    const QByteArray pipePath = QFile::encodeName(work.filePath(QStringLiteral("output.raw")));
    if (::mkfifo(pipePath.constData(), 0600) != 0) {
        std::perror("mkfifo");
        return 1;
    }
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", pipePath);
    OutputPipe output(pipePath);
    output.start();

    const QString folder = QStringLiteral("Bench");
    writeVoiceFolder(work, folder);
    writeSettings(work, folder, QTime::currentTime().addSecs(12 * 3600));
    QDir::setCurrent(work.path());

    OffsetClock clock;
    if (clock.now().toString(QStringLiteral("MM/dd")) == QLatin1String("01/23"))
        clock.setNow(clock.now().addDays(1)); // no greeting box to answer

    std::vector<Steady::time_point> minuteStarts;
    {
        auto device = std::make_unique<SdlMediaDevice>();
        frmZEPA window(clock, *device);
        window.frmZEPA_Load();
        window.show();

        std::mt19937 random(20260304);
        std::uniform_int_distribution<int> leadMs(2500, 3499);
        const auto aimAtNextMinute = [&] {
            const qint64 lead = leadMs(random);
            clock.setNow(minuteBeginningIn(clock.now(), lead));
            minuteStarts.push_back(Steady::now() + std::chrono::milliseconds(lead));
        };

        // The first announcement opens the output; it is not measured.
        QTimer::singleShot(0, &window, [&] {
            window.cmdNowTime->click();
            aimAtNextMinute();
        });
        // Once the minute's announcement is over, the next minute is brought near.
        QTimer watch;
        watch.setInterval(250);
        QObject::connect(&watch, &QTimer::timeout, &window, [&] {
            if (minuteStarts.empty() || Steady::now() < minuteStarts.back() + std::chrono::seconds(6))
                return;
            if (int(minuteStarts.size()) == minutes) {
                watch.stop();
                QCoreApplication::quit();
                return;
            }
            aimAtNextMinute();
        });
        watch.start();
        QApplication::exec();
        window.Timer1->stop();
        window.Timer2->stop();
        device.reset(); // closes the output, which ends the pipe
    }
    output.join();

    if (output.pieces().size() < 2) {
        std::fprintf(stderr, "nothing reached the output\n");
        return 1;
    }
    const auto& pieces = output.pieces();
    const double seconds = std::chrono::duration<double>(pieces.back().arrived - pieces.front().arrived).count();
    std::printf("output: %zu bytes in %zu pieces over %.1f s (%.0f bytes/s, nominal %.0f)\n", output.size(),
        pieces.size(), seconds, double(pieces.back().end - pieces.front().end) / seconds, kBytesPerMs * 1000);

    std::vector<double> latencies;
    for (std::size_t i = 0; i < minuteStarts.size(); ++i) {
        const Steady::time_point start = minuteStarts[i];
        // Searched from a second early, so a sound before its minute shows.
        const std::optional<std::size_t> from = output.offsetAt(start - std::chrono::seconds(1));
        const std::optional<std::size_t> sound = from ? output.firstSoundFrom(*from) : std::nullopt;
        const std::optional<Steady::time_point> heard = sound ? output.timeOf(*sound) : std::nullopt;
        if (!heard) {
            std::printf("minute %zu: no sound\n", i + 1);
            continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(*heard - start).count();
        latencies.push_back(ms);
        std::printf("minute %zu: first sound %.1f ms after the minute began\n", i + 1, ms);
    }
    if (latencies.empty())
        return 1;
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.size() % 2 == 1
        ? latencies[latencies.size() / 2]
        : (latencies[latencies.size() / 2 - 1] + latencies[latencies.size() / 2]) / 2;
    const double pieceMs = double(pieces.back().end - pieces.front().end) / double(pieces.size() - 1) / kBytesPerMs;
    std::printf("latency over %zu minutes: min %.1f  median %.1f  max %.1f ms (target: median < 50 ms; "
                "output read in pieces of %.1f ms)\n",
        latencies.size(), latencies.front(), median, latencies.back(), pieceMs);
    return 0;
}
