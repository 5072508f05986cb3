/*
 * Plays mixed sound through a PulseAudio stream. Start builds the main loop, the context and the
 * stream in that order, sleeping until the server has answered for each of the last two; the state
 * callbacks wake it. From then on the server's requests arrive in Write on the loop's thread,
 * which pulls the sound from the mixer. The main loop's lock guards the context and the stream
 * once that thread runs, and Close takes everything down in reverse, also after a Start that got
 * only part of the way.
 */
#include <pulse/pulseaudio.h>

#include <memory>

#include "sound_output.h"

namespace vok::sound {

namespace {

// Plays the mixer through a PulseAudio server (or PipeWire's): a playback stream of 48 kHz
// float stereo whose write callback, on libpulse's own thread, mixes straight into the
// server's buffer. About 30 ms are asked for in flight. No server is started for it.
class PulseOutput : public AudioOutput {
public:
    ~PulseOutput() override { Close(); }

    // The mixer is borrowed: it must outlive the playback, until Stop or the destructor returns.
    bool Start(Mixer& target, std::string& why) override {
        mixer = &target;
        loop = pa_threaded_mainloop_new();
        if (loop == nullptr) return Fail("libpulse could not make its main loop", why);
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Kestrum");
        if (context == nullptr) return Fail("libpulse could not make a context", why);
        // Registered before connecting, so that no change of state goes unseen.
        pa_context_set_state_callback(context, Signal, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return Fail(std::string("no PulseAudio server: ") + pa_strerror(pa_context_errno(context)), why);
        // Held before the thread starts, so its callbacks cannot run between a check of the state
        // and the wait that follows. The wait gives the lock up while it sleeps.
        pa_threaded_mainloop_lock(loop);
        if (pa_threaded_mainloop_start(loop) < 0) {
            // Released by hand, because started is still false and Close then leaves the lock
            // alone.
            pa_threaded_mainloop_unlock(loop);
            return Fail("libpulse could not start its thread", why);
        }
        started = true;
        const bool ready = WaitForContext(why) && OpenStream(why);
        pa_threaded_mainloop_unlock(loop);
        // Called only after the unlock: Close takes the lock itself and must stop the thread
        // without holding it.
        if (!ready) Close();
        return ready;
    }

    void Stop() override { Close(); }

private:
    static void Signal(pa_context*, void* self) { pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop, 0); }
    static void SignalStream(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop, 0);
    }

    // On libpulse's thread: as many frames as the server asks for, mixed in place.
    static void Write(pa_stream* stream, std::size_t bytes, void* self) {
        Mixer& mixer = *static_cast<PulseOutput*>(self)->mixer;
        constexpr std::size_t kFrameBytes = 2 * sizeof(float);
        // Repeats because the server may lend less than was asked: of 3840 bytes wanted, a
        // 1600-byte buffer takes 200 frames and leaves 2240 for the next round. A rest shorter
        // than one 8-byte frame is not written.
        while (bytes >= kFrameBytes) {
            void* data = nullptr;
            // Goes in as the size wanted and comes back as the size lent.
            std::size_t size = bytes;
            if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) return;
            const std::size_t frames = size / kFrameBytes;
            if (frames == 0) {
                // Gives back the buffer begun above, which cannot hold even one frame.
                pa_stream_cancel_write(stream);
                return;
            }
            mixer.Mix(static_cast<float*>(data), frames);
            pa_stream_write(stream, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            bytes -= frames * kFrameBytes;
        }
    }

    // With the main loop locked.
    bool WaitForContext(std::string& why) {
        // Reads the state again after each wake-up, since a signal says only that something
        // changed. A good state that is not ready yet means connecting is still under way.
        while (true) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                why = std::string("the PulseAudio server refused the connection: ") + pa_strerror(pa_context_errno(context));
                return false;
            }
            pa_threaded_mainloop_wait(loop);
        }
    }

    // Needs the main loop locked and the context ready.
    bool OpenStream(std::string& why) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, Mixer::kOutputRate, 2};
        stream = pa_stream_new(context, "Kestrum", &format, nullptr);
        if (stream == nullptr) {
            why = "the PulseAudio server would not make a stream";
            return false;
        }
        pa_stream_set_state_callback(stream, SignalStream, this);
        pa_stream_set_write_callback(stream, Write, this);
        pa_buffer_attr attributes{};
        // The value -1 leaves a limit to the server's choice.
        attributes.maxlength = uint32_t(-1);
        // At 48 kHz, 30 ms are 1440 frames or 11520 bytes; the smallest request below, 10 ms, is
        // 3840 bytes.
        attributes.tlength = uint32_t(pa_usec_to_bytes(30000, &format));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(pa_usec_to_bytes(10000, &format));
        attributes.fragsize = uint32_t(-1);
        // With this flag the server tries to fit the whole delay, the device's own buffer
        // included, into tlength. The null device name selects the default output.
        if (pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
            why = std::string("the PulseAudio stream did not connect: ") + pa_strerror(pa_context_errno(context));
            return false;
        }
        while (true) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(state)) {
                why = std::string("the PulseAudio stream failed: ") + pa_strerror(pa_context_errno(context));
                return false;
            }
            pa_threaded_mainloop_wait(loop);
        }
    }

    // For failures before the loop's thread runs, when Close needs no lock.
    bool Fail(const std::string& reason, std::string& why) {
        why = reason;
        Close();
        return false;
    }

    // A null loop means there is nothing to close, so Stop followed by the destructor is harmless.
    // Each part is tested for, because Start may have failed before making it.
    void Close() {
        if (loop == nullptr) return;
        if (started) pa_threaded_mainloop_lock(loop);
        if (stream != nullptr) {
            // Callbacks are removed before disconnecting, so that the change of state this causes
            // does not call back into this object.
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (context != nullptr) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        if (started) {
            // Stopping waits for the thread to end, and the thread may need the lock to get there,
            // so the lock is released first.
            pa_threaded_mainloop_unlock(loop);
            pa_threaded_mainloop_stop(loop);
        }
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        started = false;
    }

    Mixer* mixer = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // True while the loop's thread runs; tells Close whether to lock and stop it.
    bool started = false;
};

}  // namespace

// The device name is ignored; the stream goes to the server's default output.
std::unique_ptr<AudioOutput> MakePulseOutput(const std::string&) { return std::make_unique<PulseOutput>(); }

}  // namespace vok::sound
