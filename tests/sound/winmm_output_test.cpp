#include <gtest/gtest.h>

#include "windows_include.h"

#include <mmsystem.h>
#include <mmreg.h>
// mmsystem.h's own PlaySound macro would rename the engine's.
#undef PlaySound

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrum/backend.h"
#include "kestrum/errors.h"
#include "kestrum/kestrum.h"
#include "tone_analysis.h"

// Runs under Wine beside a private PulseAudio daemon (tools/with-pulse.sh) with
// PULSE_SOURCE=out.monitor, so that the default recording device is what the daemon's null
// sink plays: the test records it in-process through waveIn, 10 ms a block.
namespace vok {
namespace {

using Clock = std::chrono::steady_clock;
using tone::kPi;
using tone::Power;
using tone::Rms;
constexpr std::size_t kBlock = 480;
constexpr std::size_t kRecordBuffers = 8;

std::vector<std::pair<ErrorCode, std::string>> reports;
void Keep(ErrorCode code, const std::string& message) { reports.emplace_back(code, message); }

class Recorder {
public:
    Recorder() {
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        format.nChannels = 2;
        format.nSamplesPerSec = 48000;
        format.wBitsPerSample = 32;
        format.nBlockAlign = 8;
        format.nAvgBytesPerSec = 48000 * 8;
        const MMRESULT result = waveInOpen(&device, WAVE_MAPPER, &format, DWORD_PTR(event), 0, CALLBACK_EVENT);
        if (result != MMSYSERR_NOERROR) {
            failure = "waveInOpen failed with " + std::to_string(result);
            device = nullptr;
            return;
        }
        for (std::size_t i = 0; i < kRecordBuffers; ++i) {
            buffers[i].resize(2 * kBlock);
            headers[i].lpData = reinterpret_cast<LPSTR>(buffers[i].data());
            headers[i].dwBufferLength = DWORD(buffers[i].size() * sizeof(float));
            waveInPrepareHeader(device, &headers[i], sizeof(WAVEHDR));
            waveInAddBuffer(device, &headers[i], sizeof(WAVEHDR));
        }
        waveInStart(device);
        thread = std::thread([this] { Loop(); });
    }
    ~Recorder() {
        running.store(false);
        SetEvent(event);
        if (thread.joinable()) thread.join();
        if (device != nullptr) {
            waveInReset(device);
            for (WAVEHDR& header : headers) waveInUnprepareHeader(device, &header, sizeof(WAVEHDR));
            waveInClose(device);
        }
        CloseHandle(event);
    }
    std::size_t Frames() {
        std::lock_guard<std::mutex> lock(mutex);
        return samples.size() / 2;
    }
    // Frames `first` onwards.
    std::vector<float> Copy(std::size_t first) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::vector<float>(samples.begin() + long(std::min(2 * first, samples.size())), samples.end());
    }
    // The first frame at or after `from` whose channel `c` is louder than `level`, and
    // when the block that holds it arrived.
    bool FindOnset(std::size_t from, int c, float level, std::size_t& frame, Clock::time_point& arrived) {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = from; i < samples.size() / 2; ++i) {
            if (std::fabs(samples[2 * i + c]) > level) {
                frame = i;
                const auto block = std::upper_bound(blockEnds.begin(), blockEnds.end(), i);
                arrived = arrivals[std::size_t(block - blockEnds.begin())];
                return true;
            }
        }
        return false;
    }
    std::string failure;

private:
    // Takes the blocks in the order they were queued, and queues each again.
    void Loop() {
        std::size_t next = 0;
        while (running.load()) {
            WaitForSingleObject(event, INFINITE);
            while (running.load() && (headers[next].dwFlags & WHDR_DONE) != 0) {
                WAVEHDR& header = headers[next];
                const std::size_t count = header.dwBytesRecorded / sizeof(float);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    samples.insert(samples.end(), buffers[next].begin(), buffers[next].begin() + long(count));
                    blockEnds.push_back(samples.size() / 2);
                    arrivals.push_back(Clock::now());
                }
                header.dwFlags &= ~DWORD(WHDR_DONE);
                waveInAddBuffer(device, &header, sizeof(WAVEHDR));
                next = (next + 1) % kRecordBuffers;
            }
        }
    }

    HWAVEIN device = nullptr;
    HANDLE event = nullptr;
    std::array<std::vector<float>, kRecordBuffers> buffers;
    std::array<WAVEHDR, kRecordBuffers> headers{};
    std::thread thread;
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::vector<float> samples;
    std::vector<std::size_t> blockEnds;
    std::vector<Clock::time_point> arrivals;
};

// Waits until `ready` holds, or fails the test after a deadline that a busy machine meets.
template <typename Condition>
void WaitFor(Condition ready, const char* what) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!ready()) {
        ASSERT_LT(Clock::now(), deadline) << "no " << what << " within 60 s";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The frame after the first run of 8 or more silent frames in [from, from + count), or 0
// when there is none.
std::size_t AfterGap(const std::vector<float>& s, std::size_t from, std::size_t count) {
    std::size_t run = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        run = s[2 * i] == 0.0f && s[2 * i + 1] == 0.0f ? run + 1 : 0;
        if (run < 8) continue;
        while (i < s.size() / 2 && s[2 * i] == 0.0f && s[2 * i + 1] == 0.0f) ++i;
        return i;
    }
    return 0;
}

TEST(WinmmOutput, ATonePlaysAtItsPitchLevelAndPanSoonAfterPlaySound) {
    SetBackendOverride(&HeadlessBackend());
    _putenv_s("KESTRUM_AUDIO", "winmm");
    const ErrorHook previous = SetErrorHook(Keep);
    Recorder recorder;
    ASSERT_TRUE(recorder.failure.empty()) << "the monitor cannot be recorded: " << recorder.failure;
    WaitFor([&] { return recorder.Frames() >= 4 * kBlock; }, "recording");

    // One second of 440 Hz at 44.1 kHz, so the mixer resamples it, looped.
    Sound tone{44100, 1, std::vector<float>(44100)};
    for (std::size_t i = 0; i < tone.samples.size(); ++i)
        tone.samples[i] = 0.5f * float(std::sin(2.0 * kPi * 440.0 * double(i) / 44100.0));

    Kestrum engine;
    // The output opens at the first sound: a silent one first, so that every start below
    // meets the output as a running game does, with its blocks queued.
    ASSERT_NE(engine.PlaySound(Sound{48000, 1, std::vector<float>(480)}), 0u);
    const std::size_t opened = recorder.Frames();
    WaitFor([&] { return recorder.Frames() >= opened + 10 * kBlock; }, "recording after the output opened");

    // Stops the tone playing, if any, and starts it again panned to `pan`; how soon it is
    // heard. Each start is told from what is left of the one before by its pan: the new
    // tone's louder channel peaks at 0.37, the old one's quieter at 0.15.
    VoiceId voice = 0;
    std::size_t onset = 0;
    auto start = [&](float pan) {
        if (voice != 0) {
            engine.StopVoice(voice);
            const std::size_t after = recorder.Frames();
            WaitFor([&] {
                const std::vector<float> s = recorder.Copy(after);
                return s.size() / 2 >= 4 * kBlock && Rms(s, s.size() / 2 - 2 * kBlock, 2 * kBlock, 0) == 0.0 &&
                       Rms(s, s.size() / 2 - 2 * kBlock, 2 * kBlock, 1) == 0.0;
            }, "silence after StopVoice");
        }
        const std::size_t from = recorder.Frames();
        const Clock::time_point played = Clock::now();
        voice = engine.PlaySound(tone, {0.8f, pan, true, 1.0f});
        EXPECT_NE(voice, 0u);
        Clock::time_point heard;
        WaitFor([&] { return recorder.FindOnset(from, pan < 0.0f ? 0 : 1, 0.25f, onset, heard); }, "tone in the channel its pan favours");
        if (::testing::Test::HasFatalFailure()) return 1e9;
        const double ms = std::chrono::duration<double, std::milli>(heard - played).count();
        std::printf("tone heard %.1f ms after PlaySound\n", ms);
        return ms;
    };
    // How soon a sound is heard, end to end: the output's 40 ms of blocks, Wine's path to
    // the daemon, and back through Wine's recording. Measured: 57 to 79 ms a start, beside
    // eight CPU spinners. Beside sixteen, Wine's audio threads lag for up to seconds at a
    // time: so the best of at least three starts and up to twenty, until one is heard
    // within about twice what was measured.
    constexpr double kBoundMs = 150.0;
    double bestMs = 1e9;
    for (int tries = 0; tries < 20 && (tries < 3 || bestMs > kBoundMs) && !HasFatalFailure(); ++tries)
        bestMs = std::min(bestMs, start(tries % 2 == 0 ? 0.5f : -0.5f));
    ASSERT_FALSE(HasFatalFailure());
    bestMs = std::min(bestMs, start(-0.5f));  // the tone that is measured below
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LE(bestMs, kBoundMs) << "the tone was heard " << bestMs << " ms after PlaySound at best";

    // A tenth of a second of the tone (44 whole periods), well after its onset and without
    // a gap. On a loaded machine Wine's own audio threads, late, let gaps of silence into
    // the stream (5 to 160 ms measured) while the output still had blocks queued, and as
    // many with twice its blocks: those are skipped, and counted.
    std::size_t from = onset + 4800, gaps = 0;
    const std::size_t count = 4800;
    std::vector<float> s;  // frames `from` onwards
    WaitFor([&] {
        s = recorder.Copy(from);
        while (count <= s.size() / 2) {
            const std::size_t after = AfterGap(s, 0, count);
            if (after == 0) return true;
            const std::size_t skip = std::min(after + kBlock, s.size() / 2);
            s.erase(s.begin(), s.begin() + long(2 * skip));
            from += skip;
            ++gaps;
        }
        return false;
    }, "a tenth of a second of the tone without a gap");
    std::printf("%zu gaps of silence skipped\n", gaps);
    for (int c = 0; c < 2; ++c) {
        const double at440 = Power(s, 0, count, c, 440.0);
        for (double other : {400.0, 480.0, 880.0, 1000.0}) EXPECT_GT(at440, 1000.0 * Power(s, 0, count, c, other)) << other;
    }
    // The level asked for, in the channels the pan asks for: cos and sin of an eighth turn.
    const double amplitude = 0.5 * 0.8;
    EXPECT_NEAR(Rms(s, 0, count, 0), amplitude * std::cos(kPi / 8.0) / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(Rms(s, 0, count, 1), amplitude * std::sin(kPi / 8.0) / std::sqrt(2.0), 0.01);
    EXPECT_TRUE(reports.empty()) << reports.front().second;
    SetErrorHook(previous);
    _putenv_s("KESTRUM_AUDIO", "");
    SetBackendOverride(nullptr);
}

// Run without a sound server (sound_winmm_without_device): Wine has no device to open, and
// the engine says so in one line, naming the output and why, and plays on silently.
TEST(WinmmOutputWithoutDevice, SoundsPlaySilentlyAfterOneLine) {
    if (waveOutGetNumDevs() != 0) GTEST_SKIP() << "this machine has a sound device of its own";
    SetBackendOverride(&HeadlessBackend());
    const ErrorHook previous = SetErrorHook(Keep);
    const Sound click{48000, 1, std::vector<float>(480, 0.5f)};
    for (const char* setting : {"winmm", ""}) {
        SCOPED_TRACE(setting);
        _putenv_s("KESTRUM_AUDIO", setting);
        reports.clear();
        Kestrum engine;
        EXPECT_NE(engine.PlaySound(click), 0u);
        EXPECT_NE(engine.PlaySound(click), 0u);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, ErrorCode::SoundOutputFallback);
        for (const char* said : {"winmm", "no sound device", "silently"})
            EXPECT_NE(reports[0].second.find(said), std::string::npos) << reports[0].second;
    }
    SetErrorHook(previous);
    _putenv_s("KESTRUM_AUDIO", "");
    SetBackendOverride(nullptr);
}

}  // namespace
}  // namespace vok
