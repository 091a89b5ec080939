/*
 * Plays samples from a ClipQueue through the PulseAudio client library, whose threaded main loop
 * runs the callbacks on a thread of its own. open connects and sleeps until contextChanged has
 * asked for a stream and that stream is ready. From then on feed moves the samples, called by the
 * queue's write listener when a clip is written and by streamWants when the server has room. feed
 * uncorks the stream after a write, and streamRanDry corks it again when nothing waits. close
 * shuts out the writer first, then drains, then takes everything down, so that open can be called
 * again.
 */
#include "speech/PulseStream.h"

#include "core/ClipQueue.h"
#include "speech/StreamNames.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace {

pa_usec_t msToUsec(int ms)
{
    return static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC;
}

// The library returns null when a request could not be sent. Dropping the reference does not
// cancel the request; it only means that nobody here waits for its outcome.
void unref(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

// Everything below touches the server's objects only with the threaded
// main loop's lock held, or from that loop's own callbacks, which hold it.
struct PulseStream::Impl {
    static void contextChanged(pa_context* context, void* user);
    static void streamChanged(pa_stream* stream, void* user);
    static void streamWants(pa_stream* stream, std::size_t bytes, void* user);
    static void streamRanDry(pa_stream* stream, void* user);
    static void limitReached(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* user);
    static void drained(pa_stream* stream, int success, void* user);

    void feed();
    void askForStream();
    void lose(const char* what, int error);
    void teardown();
    [[nodiscard]] std::string lastError(const char* what) const;

    std::function<void(const std::string&)> lostHandler;
    std::function<void(const std::string&)> debugLog;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* limit = nullptr;
    pa_sample_spec format{};
    std::string streamError; // why the stream asked for could not be
    ClipQueue* queue = nullptr;
    std::size_t channels = 0;
    bool corked = true;
    bool up = false;       // the stream is open and taking samples
    bool closing = false;  // an ending the owner asked for
    bool reported = false; // this stream was reported lost
    bool timedOut = false;
    bool drainDone = false;
    std::atomic<bool> everConnected = false;

    // Held by the queue's writer while it passes samples on, and by close
    // while it ends the stream, so that no write reaches a stream that is
    // being torn down. Taken before the main loop's lock, never after.
    std::mutex feeding;
    // Guarded by feeding, whereas up belongs to the main loop's lock. The two can differ: a lost
    // server clears up at once, but open stays true until the owner calls close, which still has
    // the objects to take down.
    bool open = false;
};

void PulseStream::Impl::contextChanged(pa_context* context, void* user)
{
    auto& d = *static_cast<Impl*>(user);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        d.lose("the connection to the sound server ended", pa_context_errno(context));
    // The stream is asked for here, on the client library's thread, the
    // moment the server has taken the connection: the opener, waiting on
    // another thread, would take a while to wake up and ask.
    if (state == PA_CONTEXT_READY && !d.stream && !d.closing)
        d.askForStream();
    // Wakes open, which reads the states itself. A connection that fails while open is still
    // waiting is told through open's error, because lose ignores a stream that is not up yet.
    pa_threaded_mainloop_signal(d.loop, 0);
}

// Runs on the loop's thread with the lock held, so it cannot return an error to the opener. A
// failure is left as a text in streamError, which open finds when contextChanged signals it right
// afterwards.
void PulseStream::Impl::askForStream()
{
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kAppName);
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, kStreamRole);
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, "Spoken time");
    stream = pa_stream_new_with_proplist(context, "Spoken time", &format, nullptr, properties);
    pa_proplist_free(properties);
    if (!stream) {
        streamError = lastError("the sound server refused a stream");
        return;
    }
    pa_stream_set_state_callback(stream, &Impl::streamChanged, this);
    pa_stream_set_write_callback(stream, &Impl::streamWants, this);
    pa_stream_set_underflow_callback(stream, &Impl::streamRanDry, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // These sizes are in bytes and follow the format. At 48000 Hz with two 16-bit channels a frame
    // is 4 bytes, so 100 ms is 4800 frames or 19200 bytes, and a 10 ms request is 1920 bytes.
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(msToUsec(kServerBufferMs), &format));
    // Starts as soon as the first request's worth is there: every write
    // hands over all that waits, which is far more.
    attributes.prebuf = static_cast<std::uint32_t>(pa_usec_to_bytes(msToUsec(kRequestMs), &format));
    attributes.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(msToUsec(kRequestMs), &format));
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // Starting corked matches the corked flag that open has set. The two timing flags keep the
    // latency estimate up to date on this side, so that latencyMs can read it without waiting for
    // the server.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING
                                                      | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
        streamError = lastError("the sound server refused a stream");
}

void PulseStream::Impl::streamChanged(pa_stream* stream, void* user)
{
    auto& d = *static_cast<Impl*>(user);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        d.lose("the sound server ended the stream", pa_context_errno(d.context));
    pa_threaded_mainloop_signal(d.loop, 0);
}

// The byte count is ignored because feed asks for the writable size itself; the queue's listener
// calls the same feed and has no count to give.
void PulseStream::Impl::streamWants(pa_stream*, std::size_t, void* user)
{
    static_cast<Impl*>(user)->feed();
}

void PulseStream::Impl::streamRanDry(pa_stream* stream, void* user)
{
    auto& d = *static_cast<Impl*>(user);
    // Everything was heard and nothing waits: a corked stream costs the
    // server nothing until the next clip uncorks it. A stream being drained
    // is left as it is: corked, it would never be drained.
    if (!d.corked && !d.closing && d.queue && d.queue->pending() == 0) {
        unref(pa_stream_cork(stream, 1, nullptr, nullptr));
        d.corked = true;
    }
}

void PulseStream::Impl::limitReached(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user)
{
    auto& d = *static_cast<Impl*>(user);
    d.timedOut = true;
    pa_threaded_mainloop_signal(d.loop, 0);
}

void PulseStream::Impl::drained(pa_stream*, int, void* user)
{
    auto& d = *static_cast<Impl*>(user);
    d.drainDone = true;
    pa_threaded_mainloop_signal(d.loop, 0);
}

std::string PulseStream::Impl::lastError(const char* what) const
{
    const int error = context ? pa_context_errno(context) : PA_ERR_UNKNOWN;
    return std::string(what) + ": " + pa_strerror(error);
}

// Reports a loss at most once for each open, and not at all for an ending the owner asked for. The
// handler runs on the loop's thread with the lock held, so it must not call close itself: close
// stops the loop and joins that very thread. It should pass the news to another thread.
void PulseStream::Impl::lose(const char* what, int error)
{
    if (!up || closing || reported)
        return;
    up = false;
    reported = true;
    if (lostHandler)
        lostHandler(std::string(what) + " (" + pa_strerror(error) + ")");
}

// Passes on as much of what the queue holds as the server has room for.
void PulseStream::Impl::feed()
{
    if (!up || !stream || !queue || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    const std::size_t frameBytes = channels * sizeof(std::int16_t);
    std::size_t writable = pa_stream_writable_size(stream);
    // The library's error value is the largest size there is; taken as a size it would read as
    // endless room.
    if (writable == static_cast<std::size_t>(-1))
        return;
    bool wrote = false;
    while (writable >= frameBytes) {
        std::size_t waiting = queue->pending();
        // Only whole frames are taken. With two channels and 7 samples waiting, 6 go now and the
        // last stays until its partner has been written to the queue.
        waiting -= waiting % channels;
        if (waiting == 0)
            break;
        void* data = nullptr;
        std::size_t bytes = std::min(writable, waiting * sizeof(std::int16_t));
        if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data)
            break;
        // The library may lend a buffer of another size than was asked for, so the size is cut to
        // whole frames again. That also keeps the padding below inside the buffer: with two
        // channels, 5 samples taken become 6, and room for at least 6 was asked for.
        bytes -= bytes % frameBytes;
        auto* samples = static_cast<std::int16_t*>(data);
        std::size_t taken = queue->take(samples, bytes / sizeof(std::int16_t));
        // The server takes whole frames only; a clip stopped meanwhile can
        // leave a part of one.
        while (taken % channels != 0)
            samples[taken++] = 0;
        if (taken == 0) {
            // The lent buffer has to be given back when nothing goes into it, which happens when
            // the queue was emptied after pending was read.
            pa_stream_cancel_write(stream);
            break;
        }
        if (pa_stream_write(stream, data, taken * sizeof(std::int16_t), nullptr, 0, PA_SEEK_RELATIVE) < 0)
            break;
        wrote = true;
        writable -= taken * sizeof(std::int16_t);
    }
    // Uncorked only after the samples are written, so that the server has something to play when
    // it starts. While the stream is already running this sends nothing.
    if (wrote && corked) {
        unref(pa_stream_cork(stream, 0, nullptr, nullptr));
        corked = false;
    }
}

// Must be called without the main loop's lock: stopping the loop joins its thread, which may need
// the lock to finish. Once it has stopped no callback can run, so the objects can be released from
// here. Also copes with an open that got only part of the way, since each object is checked for
// null.
void PulseStream::Impl::teardown()
{
    if (loop)
        pa_threaded_mainloop_stop(loop);
    if (stream) {
        // The callbacks are removed first because disconnecting changes the state, which would
        // otherwise call streamChanged for an ending that is already under way.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    // Freed last, because the context and the stream were built on this loop's interface.
    if (loop) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
    limit = nullptr;
    queue = nullptr;
    up = false;
}

PulseStream::PulseStream()
    : m_impl(std::make_unique<Impl>())
{
}

PulseStream::~PulseStream()
{
    close();
}

void PulseStream::setLostHandler(std::function<void(const std::string& why)> handler)
{
    m_impl->lostHandler = std::move(handler);
}

void PulseStream::setDebugLog(std::function<void(const std::string&)> log)
{
    m_impl->debugLog = std::move(log);
}

bool PulseStream::everConnected() const
{
    return m_impl->everConnected;
}

// Uses a small loop of its own, run on the calling thread, so an open stream is not touched. The
// answer is yes only if the connection becomes ready within the limit; a failed connection ends
// the wait early, and a limit of 0 gives false without looking.
bool PulseStream::serverAnswers(int limitMs)
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kAppName);
    bool ready = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const pa_usec_t until = pa_rtclock_now() + msToUsec(limitMs);
        while (pa_rtclock_now() < until) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                ready = true;
            if (ready || !PA_CONTEXT_IS_GOOD(state))
                break;
            // Wakes at least every 10 ms to look at the bound.
            pa_mainloop_prepare(loop, 10000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

// Blocks the caller until the stream is ready, has failed or has run out of time. The queue must
// outlive the open stream, because close calls it to remove the listener. After a failure
// everything is taken down again and the open flag stays false, so a later close does nothing.
bool PulseStream::open(const OutputFormat& wanted, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
                       std::string& error)
{
    close();
    Impl& d = *m_impl;
    d.closing = false;
    d.reported = false;
    d.timedOut = false;
    d.corked = true;
    d.up = false;
    d.loop = pa_threaded_mainloop_new();
    if (!d.loop) {
        error = "the sound server's client library cannot start";
        return false;
    }
    pa_threaded_mainloop_set_name(d.loop, "zepa-pulse");

    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kAppName);
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, kStreamRole);
    d.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(d.loop), kAppName, properties);
    pa_proplist_free(properties);
    if (!d.context) {
        error = "the sound server's client library cannot start";
        d.teardown();
        return false;
    }
    pa_context_set_state_callback(d.context, &Impl::contextChanged, &d);

    d.format = pa_sample_spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(wanted.rate), static_cast<std::uint8_t>(wanted.channels)};
    d.streamError.clear();
    const pa_sample_spec& format = d.format;

    // Held from before the thread starts, so the callbacks run only while this thread waits below.
    // That way no change of state can slip in between a check and the wait.
    pa_threaded_mainloop_lock(d.loop);
    bool ok = pa_threaded_mainloop_start(d.loop) >= 0;
    // Never starts a server of its own: a desktop that has one starts it
    // on demand, and a machine without one plays through ALSA.
    if (ok && pa_context_connect(d.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = d.lastError("no sound server");
        ok = false;
    }
    if (ok)
        d.limit = pa_context_rttime_new(d.context, pa_rtclock_now() + msToUsec(kConnectLimitMs), &Impl::limitReached, &d);
    // The connection, and the stream the context's callback asks for once
    // it is there.
    while (ok) {
        const pa_context_state_t state = pa_context_get_state(d.context);
        const pa_stream_state_t streamState = d.stream ? pa_stream_get_state(d.stream) : PA_STREAM_UNCONNECTED;
        // Looked at before the limit, so a stream that becomes ready just as the time runs out
        // still counts.
        if (streamState == PA_STREAM_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            error = d.lastError("no sound server");
            ok = false;
        } else if (!d.streamError.empty()) {
            error = d.streamError;
            ok = false;
        } else if (d.stream && !PA_STREAM_IS_GOOD(streamState)) {
            error = d.lastError("the sound server refused a stream");
            ok = false;
        } else if (d.timedOut) {
            error = state == PA_CONTEXT_READY
                        ? "the sound server did not open a stream in " + std::to_string(kConnectLimitMs) + " ms"
                        : "the sound server did not answer in " + std::to_string(kConnectLimitMs) + " ms";
            ok = false;
        } else {
            // Gives up the lock while it sleeps and has it again on return. Signals come from
            // state changes and from the limit, so each turn checks everything anew.
            pa_threaded_mainloop_wait(d.loop);
        }
    }
    if (d.limit) {
        // Removed while the lock is still held, so the connection limit cannot fire once the
        // stream is playing.
        pa_threaded_mainloop_get_api(d.loop)->time_free(d.limit);
        d.limit = nullptr;
    }
    if (!ok) {
        pa_threaded_mainloop_unlock(d.loop);
        d.closing = true;
        d.teardown();
        return false;
    }
    d.everConnected = true;
    d.channels = static_cast<std::size_t>(format.channels);
    // The stream is connected without any flag that lets the server change its format, so the rate
    // and channels told here are the wanted ones. At 48000 Hz the period is 48000 * 10 / 1000 =
    // 480 frames. Called with the lock held and before up is set, so feed takes no samples until
    // it has returned.
    ready(OutputFormat{static_cast<int>(format.rate), static_cast<int>(format.channels),
                       static_cast<std::size_t>(format.rate) * kRequestMs / 1000});
    d.queue = &queue;
    d.up = true;
    const pa_buffer_attr* got = d.debugLog ? pa_stream_get_buffer_attr(d.stream) : nullptr;
    if (got) {
        char line[96];
        std::snprintf(line, sizeof line, "server stream: %.1f ms ahead of the sink, requests of %.1f ms",
                      double(pa_bytes_to_usec(got->tlength, &format)) / 1000.0,
                      double(pa_bytes_to_usec(got->minreq, &format)) / 1000.0);
        d.debugLog(line);
    }
    pa_threaded_mainloop_unlock(d.loop);

    {
        const std::lock_guard lock(d.feeding);
        d.open = true;
    }
    // Runs on the thread that writes to the queue. Without it a corked stream would depend on the
    // server's next request to start a new clip. The open flag is checked under feeding, so a call
    // that arrives during or after close leaves the loop alone.
    queue.setWriteListener([&d] {
        const std::lock_guard lock(d.feeding);
        if (!d.open)
            return;
        pa_threaded_mainloop_lock(d.loop);
        d.feed();
        pa_threaded_mainloop_unlock(d.loop);
    });
    return true;
}

void PulseStream::close()
{
    Impl& d = *m_impl;
    {
        // Waits for a write in progress to end and turns away later ones. The flag also makes a
        // second close, or one without an open stream, return here.
        const std::lock_guard lock(d.feeding);
        if (!d.open)
            return;
        d.open = false;
    }
    if (d.queue)
        d.queue->setWriteListener({});
    pa_threaded_mainloop_lock(d.loop);
    // Set under the lock before draining, so that streamRanDry does not cork the stream and lose
    // does not report its end.
    d.closing = true;
    // Lets what the server holds be heard, within a bound.
    if (d.up && !d.corked && pa_stream_get_state(d.stream) == PA_STREAM_READY) {
        d.drainDone = false;
        d.timedOut = false;
        d.limit = pa_context_rttime_new(d.context, pa_rtclock_now() + msToUsec(kLongestDrainMs), &Impl::limitReached, &d);
        unref(pa_stream_drain(d.stream, &Impl::drained, &d));
        // Each wait gives up the lock, so the loop's thread can go on. It ends when the drain is
        // done, after 400 ms, or when the stream fails, whichever comes first.
        while (!d.drainDone && !d.timedOut && pa_stream_get_state(d.stream) == PA_STREAM_READY)
            pa_threaded_mainloop_wait(d.loop);
        if (d.limit)
            pa_threaded_mainloop_get_api(d.loop)->time_free(d.limit);
        d.limit = nullptr;
    }
    d.up = false;
    pa_threaded_mainloop_unlock(d.loop);
    d.teardown();
}

double PulseStream::latencyMs()
{
    Impl& d = *m_impl;
    // Keeps close from freeing the loop during the query, and is taken before the loop's lock, in
    // the same order as in the write listener.
    const std::lock_guard lock(d.feeding);
    if (!d.open)
        return -1.0;
    pa_threaded_mainloop_lock(d.loop);
    pa_usec_t usec = 0;
    int negative = 0;
    const bool known = d.stream && pa_stream_get_latency(d.stream, &usec, &negative) == 0;
    pa_threaded_mainloop_unlock(d.loop);
    if (!known)
        return -1.0;
    // The library gives the size in microseconds and the sign apart, since its time type is
    // unsigned: 23500 becomes 23.5 ms.
    return negative ? -double(usec) / 1000.0 : double(usec) / 1000.0;
}

// Ignores blanks at both ends and the case of ASCII letters: " PulseAudio " becomes "pulseaudio"
// and is accepted, "alsa" is not. A value of blanks alone counts as naming no driver.
bool PulseStream::allowedBy(std::string_view sdlAudioDriver)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!sdlAudioDriver.empty() && blank(sdlAudioDriver.front()))
        sdlAudioDriver.remove_prefix(1);
    while (!sdlAudioDriver.empty() && blank(sdlAudioDriver.back()))
        sdlAudioDriver.remove_suffix(1);
    std::string driver(sdlAudioDriver);
    for (char& c : driver)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return driver.empty() || driver == "pulseaudio" || driver == "pulse";
}
