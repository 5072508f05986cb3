#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "sound_output.h"

// library_web_audio.js, on the page's main thread. Open gives a handle, or 0 with the reason
// in `why`; the worklet's module then loads, and the shared `ready` word tells how that went.
extern "C" int kestrum_web_audio_open(void* shared, float* ring, uint32_t capacity, char* why, uint32_t whySize);
extern "C" void kestrum_web_audio_close(int handle);

namespace vok::sound {

namespace {

// What the output shares with the page (library_web_audio.js) and its audio worklet, word
// by word in this order: the script reads and writes these words with Atomics.
struct WebAudioShared {
    std::atomic<uint32_t> written{0};    // frames the feeder has put in the ring, ever
    std::atomic<uint32_t> read{0};       // frames the worklet has taken from it, ever
    std::atomic<uint32_t> underruns{0};  // render quanta the worklet filled out with silence
    std::atomic<uint32_t> running{0};    // 1 while the worklet is connected and the context runs
    std::atomic<int32_t> ready{0};       // 1 once the worklet is connected, -1 when it cannot be
};
static_assert(sizeof(WebAudioShared) == 5 * sizeof(uint32_t), "the page reads WebAudioShared as five words");

// Plays the mixer in the page: an AudioContext at 48 kHz whose AudioWorkletNode copies
// stereo frames out of a ring in the program's memory (allocated at Start, so it lies inside
// the shared buffer that the worklet was given even after the memory grows). A feeder thread
// keeps about 40 ms mixed ahead of the worklet. Until the page's first click, key or touch
// lets the context run, and whenever it is suspended, the feeder mixes at the pace of the
// clock and drops the blocks: sounds played then are silent, and end as they would.
class WebOutput : public AudioOutput {
public:
    static constexpr uint32_t kCapacity = 8192;  // frames, a power of two
    static constexpr uint32_t kAheadFrames = Mixer::kOutputRate / 25;
    static constexpr uint32_t kIdleBlock = Mixer::kOutputRate / 100;
    static constexpr auto kFeedEvery = std::chrono::milliseconds(4);
    static constexpr double kWorkletWaitMs = 10000.0;

    ~WebOutput() override {
        if (handle != 0) Stop();
    }

    bool Start(Mixer& target, std::string& why) override {
        ring.assign(2 * kCapacity, 0.0f);
        char reason[200] = {};
        handle = kestrum_web_audio_open(&shared, ring.data(), kCapacity, reason, sizeof reason);
        if (handle == 0) {
            why = reason;
            return false;
        }
        if (!WaitForWorklet(why)) {
            kestrum_web_audio_close(handle);
            handle = 0;
            return false;
        }
        feeding.store(true);
        feeder = std::thread([this, &target] { Feed(target); });
        return true;
    }

    void Stop() override {
        feeding.store(false);
        if (feeder.joinable()) feeder.join();
        kestrum_web_audio_close(handle);
        handle = 0;
    }

private:
    // The page's main thread loads the worklet's module while this thread, a worker, waits.
    // The main thread itself cannot wait for it: there the output starts at once, silent
    // until the worklet is connected.
    bool WaitForWorklet(std::string& why) {
        if (emscripten_is_main_browser_thread()) return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(kWorkletWaitMs);
        while (shared.ready.load() == 0 && std::chrono::steady_clock::now() < deadline)
            emscripten_futex_wait(&shared.ready, 0, 100.0);
        const int32_t ready = shared.ready.load();
        if (ready == 1) return true;
        why = ready == 0 ? "the page did not load the audio worklet in time" : "the page could not load the audio worklet";
        return false;
    }

    void Feed(Mixer& mixer) {
        using Clock = std::chrono::steady_clock;
        std::vector<float> dropped(2 * kIdleBlock);
        bool wasRunning = false;
        Clock::time_point idleSince = Clock::now();
        uint64_t idleMixed = 0;
        while (feeding.load()) {
            const bool running = shared.running.load() != 0;
            if (running) {
                FillRing(mixer);
            } else {
                if (wasRunning) {
                    idleSince = Clock::now();
                    idleMixed = 0;
                }
                // A thread that falls behind (a busy machine) catches up by at most 100 ms.
                const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - idleSince);
                const uint64_t due = uint64_t(elapsed.count()) * Mixer::kOutputRate / 1000000;
                idleMixed = std::max(idleMixed, due - std::min<uint64_t>(due, 10 * kIdleBlock));
                for (; idleMixed + kIdleBlock <= due; idleMixed += kIdleBlock) mixer.Mix(dropped.data(), kIdleBlock);
            }
            wasRunning = running;
            std::this_thread::sleep_for(kFeedEvery);
        }
    }

    // Mixes until kAheadFrames are queued; only this thread writes `written`.
    void FillRing(Mixer& mixer) {
        uint32_t written = shared.written.load(std::memory_order_relaxed);
        const uint32_t queued = written - shared.read.load(std::memory_order_acquire);
        uint32_t wanted = queued < kAheadFrames ? kAheadFrames - queued : 0;
        while (wanted > 0) {
            const uint32_t at = written & (kCapacity - 1);
            const uint32_t frames = std::min(wanted, kCapacity - at);
            mixer.Mix(ring.data() + 2 * std::size_t(at), frames);
            written += frames;
            wanted -= frames;
            shared.written.store(written, std::memory_order_release);
        }
    }

    WebAudioShared shared;
    std::vector<float> ring;
    int handle = 0;
    std::atomic<bool> feeding{false};
    std::thread feeder;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeWebOutput(const std::string&) { return std::make_unique<WebOutput>(); }

}  // namespace vok::sound
