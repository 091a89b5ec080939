#include "app/BusNames.h"
#include "app/Programs.h"
#include "app/QuickSpeak.h"
#include "core/ClipQueue.h"
#include "core/WavStream.h"
#include "speech/PulseStream.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <langinfo.h>

// `zepatone`: says the time once (--speak alone) through the sound server,
// with the clock's own decoder, clip queue and server stream, and hands
// everything else to the clock's program, which it starts in its place.
// Whatever it cannot settle exactly by itself (a clock on the bus, no
// server, a voice it cannot be sure of) it leaves to the clock's program
// too, which speaks as it always has and explains what went wrong. It needs
// neither Qt nor the window system, whose loading alone takes longer than
// the sound server takes to start a clip.

namespace {

using SteadyClock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr int kRate = PlayerStream::kPreferredRate;
constexpr int kChannels = PlayerStream::kOutputChannels;
constexpr int kPeriodMs = PlayerStream::kPeriodMs;
constexpr int kRingMs = PlayerStream::kRingMs;
constexpr std::size_t kStepSamples = PlayerStream::kStepSamples;

// Whether a clock holds its name on the session bus. No bus, or one that
// does not answer the question, holds no clock.
bool clockOnBus()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    const bool owned = dbus_bus_name_has_owner(bus, kBusService, &error);
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return owned;
}

// The server's stream, and the clips played through it.
class Output {
public:
    Output() { m_stream.setLostHandler([this](const std::string&) { m_queue.outputLost(); }); }
    ~Output()
    {
        if (m_open)
            m_stream.close();
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Opens the stream the clock's media device would; false when the
    // server does not take it.
    bool open()
    {
        const OutputFormat wanted{kRate, kChannels, static_cast<std::size_t>(kRate * kPeriodMs / 1000)};
        std::string error;
        m_open = m_stream.open(wanted, m_queue, [this](const OutputFormat& got) {
            m_format = got;
            const auto channels = static_cast<std::size_t>(got.channels);
            m_queue.setFormat(got.channels, got.periodFrames * channels,
                              static_cast<std::size_t>(got.rate) * kRingMs / 1000 * channels);
        }, error);
        return m_open;
    }
    [[nodiscard]] const OutputFormat& format() const { return m_format; }

    // Plays the clip to its end, starting with the samples already read of
    // it (`head`); false when the stream went away or stopped taking samples
    // first. `meanwhile` runs once the clip is under way.
    bool play(WavStream& clip, const std::vector<std::int16_t>& head, const std::function<void()>& meanwhile)
    {
        m_queue.beginClip();
        bool ended = false;
        std::size_t headWritten = 0;
        const auto topUp = [&] {
            while (headWritten < head.size()) {
                const std::size_t n = m_queue.write(head.data() + headWritten, head.size() - headWritten);
                if (n == 0)
                    return;
                headWritten += n;
            }
            while (!ended) {
                const std::size_t room = m_queue.room();
                if (room < kStepSamples / 4)
                    return;
                const std::size_t n = clip.read(m_scratch.data(), std::min(room, m_scratch.size()));
                if (n == 0) {
                    ended = true;
                    m_queue.endClip();
                    return;
                }
                static_cast<void>(m_queue.write(m_scratch.data(), n));
            }
        };
        topUp();
        meanwhile();
        const auto deadline = SteadyClock::now()
                            + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(clip.seconds()))
                            + PlayerStream::kLongestOverrun;
        ClipQueue::Progress progress = ClipQueue::Progress::NeedsData;
        while ((progress = m_queue.wait(deadline, !ended)) == ClipQueue::Progress::NeedsData)
            topUp();
        m_queue.stopClip();
        return progress == ClipQueue::Progress::PlayedOut || progress == ClipQueue::Progress::Deadline;
    }

    // Lets what is queued be heard, then closes the stream, which plays out
    // what the server holds.
    void finish()
    {
        const auto until = SteadyClock::now() + PlayerStream::kLongestDrain;
        while (!m_queue.drained() && SteadyClock::now() < until)
            std::this_thread::sleep_for(Ms(kPeriodMs / 2));
        m_stream.close();
        m_open = false;
    }

private:
    ClipQueue m_queue;
    PulseStream m_stream;
    OutputFormat m_format;
    bool m_open = false;
    std::vector<std::int16_t> m_scratch = std::vector<std::int16_t>(kStepSamples);
};

// What this program says, when it can be sure to say what the clock would:
// the clips, and the first samples of the first one, read while the stream
// opens.
struct Plan {
    bool sure = false;
    std::vector<std::string> paths;
    std::unique_ptr<WavStream> first;
    std::vector<std::int16_t> head;
};

// The first samples of a clip, read while the stream is still opening.
std::vector<std::int16_t> headOf(WavStream& clip)
{
    std::vector<std::int16_t> head(kStepSamples);
    head.resize(clip.read(head.data(), head.size()));
    return head;
}

Plan plan()
{
    Plan plan;
    if (clockOnBus())
        return plan;
    const std::optional<QuickVoice> voice = quickVoice(nl_langinfo(CODESET));
    if (!voice)
        return plan;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto playable = [](const std::string& path) { return WavStream::open(path, 0, 1) != nullptr; };
    std::optional<std::vector<std::string>> paths = quickClipPaths(*voice, local.tm_hour, local.tm_min, playable);
    if (!paths)
        return plan;
    plan.paths = std::move(*paths);
    // The first clip opens now, each next one while the one before plays.
    // One that turns out unplayable then is passed over, as the clock
    // passes it over; when the first is, nothing would be heard yet, and
    // the clock's program speaks and explains.
    plan.first = WavStream::open(plan.paths.front(), kRate, kChannels);
    if (!plan.first)
        return plan;
    plan.head = headOf(*plan.first);
    plan.sure = true;
    return plan;
}

} // namespace

int main(int argc, char* argv[])
{
    const auto byTheClock = [argv] { return becomeProgram("zepatone-clock", argv); };
    if (argc != 2 || std::strcmp(argv[1], "--speak") != 0)
        return byTheClock();
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!PulseStream::allowedBy(driver ? driver : ""))
        return byTheClock();

    // The codeset the settings file is read in; set before any other thread
    // runs, as the C library asks of setlocale.
    std::setlocale(LC_CTYPE, "");
    dbus_threads_init_default();
    {
        // The bus is asked and the voice read on a thread of their own
        // while this one opens the stream, which takes the longest: most of
        // it is waiting for the server.
        Plan said;
        std::thread planner([&said] { said = plan(); });
        Output output;
        const bool open = output.open();
        planner.join();
        if (!open || !said.sure)
            return byTheClock();

        int rate = kRate;
        int channels = kChannels;
        std::unique_ptr<WavStream> next = std::move(said.first);
        if (output.format().rate != rate || output.format().channels != channels) {
            rate = output.format().rate;
            channels = output.format().channels;
            next = WavStream::open(said.paths.front(), rate, channels);
            if (!next)
                return byTheClock();
            said.head = headOf(*next);
        }
        const std::vector<std::string>& paths = said.paths;
        int heard = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::unique_ptr<WavStream> clip = std::move(next);
            const auto openNext = [&] {
                if (i + 1 < paths.size())
                    next = WavStream::open(paths[i + 1], rate, channels);
            };
            if (!clip) {
                openNext();
                continue;
            }
            if (!output.play(*clip, i == 0 ? said.head : std::vector<std::int16_t>(), openNext))
                break;
            ++heard;
        }
        // A server that went before anything was heard may be back: the
        // clock's program tries afresh, and says why when it hears nothing.
        if (heard == 0)
            return byTheClock();
        output.finish();
    }
    return 0;
}
