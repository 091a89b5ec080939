#include "app/BusNames.h"
#include "app/Programs.h"
#include "app/QuickSpeak.h"
#include "core/ClipPlayer.h"
#include "core/WavStream.h"
#include "speech/PulseStream.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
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

// The server's stream, and the clips played through it by the clock's own
// player.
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
    // server does not take it. The server converts to its sink's format
    // itself, so the stream is always the one asked for.
    bool open()
    {
        std::string error;
        m_open = m_stream.open(PlayerStream::wanted(), m_queue, [this](const OutputFormat& got) { PlayerStream::fitQueue(m_queue, got); },
                               error);
        return m_open;
    }

    // Plays the clip to its end, starting with the samples already read of
    // it (`head`), and says how it ended: PlayedOut or Deadline when it was
    // heard. `meanwhile` runs once the clip is under way.
    ClipQueue::Progress play(WavStream& clip, const std::vector<std::int16_t>& head, const std::function<void()>& meanwhile)
    {
        std::size_t headRead = 0;
        m_player.begin([&](std::int16_t* out, std::size_t count) {
            if (headRead < head.size()) {
                const std::size_t n = std::min(count, head.size() - headRead);
                std::copy_n(head.data() + headRead, n, out);
                headRead += n;
                return n;
            }
            return clip.read(out, count);
        }, std::chrono::duration<double>(clip.seconds()));
        meanwhile();
        const ClipQueue::Progress progress = m_player.playOut();
        m_player.stop();
        return progress;
    }

    // Lets what is queued be heard, then closes the stream, which plays out
    // what the server holds.
    void finish()
    {
        ClipPlayer::drain(m_queue);
        m_stream.close();
        m_open = false;
    }

private:
    ClipQueue m_queue;
    ClipPlayer m_player{m_queue};
    PulseStream m_stream;
    bool m_open = false;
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

// The voice's clips for now, when no clock on the bus speaks instead.
Plan plan()
{
    Plan plan;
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
    // passes it over, and named at the end; when the first is, nothing
    // would be heard yet, and the clock's program speaks and explains.
    plan.first = WavStream::open(plan.paths.front(), PlayerStream::kPreferredRate, PlayerStream::kOutputChannels);
    if (!plan.first)
        return plan;
    plan.head.resize(ClipPlayer::kStepSamples);
    plan.head.resize(plan.first->read(plan.head.data(), plan.head.size()));
    plan.sure = true;
    return plan;
}

// Plays the planned clips; returns how many were heard and adds to
// `unheard` each clip that was not, with why.
int speak(Output& output, Plan& said, std::vector<std::string>& unheard)
{
    const std::vector<std::string>& paths = said.paths;
    std::unique_ptr<WavStream> next = std::move(said.first);
    std::string whyNext;
    int heard = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::unique_ptr<WavStream> clip = std::move(next);
        const std::string whyNot = whyNext;
        const auto openNext = [&] {
            whyNext.clear();
            if (i + 1 < paths.size())
                next = WavStream::open(paths[i + 1], PlayerStream::kPreferredRate, PlayerStream::kOutputChannels, &whyNext);
        };
        if (!clip) {
            unheard.push_back(paths[i] + ": " + (whyNot.empty() ? "it cannot be played" : whyNot));
            openNext();
            continue;
        }
        const ClipQueue::Progress progress = output.play(*clip, i == 0 ? said.head : std::vector<std::int16_t>(), openNext);
        if (progress == ClipQueue::Progress::Lost || progress == ClipQueue::Progress::Stalled) {
            unheard.push_back((progress == ClipQueue::Progress::Lost ? "the sound server went away while "
                                                                     : "the sound server stopped taking samples while ")
                              + paths[i] + " played");
            for (std::size_t j = i + 1; j < paths.size(); ++j)
                unheard.push_back(paths[j] + ": the sound server had gone");
            break;
        }
        ++heard;
    }
    return heard;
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
    std::vector<std::string> unheard;
    {
        // The stream opens on a thread of its own, which takes the longest:
        // most of it is waiting for the server. Meanwhile this one asks the
        // bus, and a clock there speaks at once, whatever the server does
        // (the stream's thread ends with this process); else it reads the
        // voice and the first clip's first samples.
        Output output;
        bool open = false;
        std::thread opener([&output, &open] { open = output.open(); });
        const auto handOver = [&] {
            const int code = byTheClock();
            opener.join();
            return code;
        };
        if (clockOnBus())
            return handOver();
        Plan said = plan();
        opener.join();
        if (!open || !said.sure)
            return byTheClock();

        // A server that went before anything was heard may be back: the
        // clock's program tries afresh, and says why when it hears nothing.
        if (speak(output, said, unheard) == 0)
            return byTheClock();
        output.finish();
    }
    if (unheard.empty())
        return 0;
    std::string message;
    for (const std::string& why : unheard)
        message += (message.empty() ? "" : "; ") + why;
    std::fprintf(stderr, "zepatone: Part of the time was not heard: %s.\n", message.c_str());
    return 1;
}
