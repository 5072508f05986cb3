#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrum/backend.h"
#include "kestrum/errors.h"
#include "kestrum/kestrum.h"
#include "tone_analysis.h"

// Runs beside a private PulseAudio daemon (tools/with-pulse.sh) whose null sink "out" is
// recorded from its monitor, in-process, 10 ms a block.
namespace vok {
namespace {

using Clock = std::chrono::steady_clock;
using tone::kPi;
using tone::Power;
using tone::Rms;
constexpr std::size_t kBlock = 480;

std::vector<std::pair<ErrorCode, std::string>> reports;
void Keep(ErrorCode code, const std::string& message) { reports.emplace_back(code, message); }

class Recorder {
public:
    Recorder() {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, 48000, 2};
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.fragsize = uint32_t(kBlock * 8);
        int error = 0;
        stream = pa_simple_new(nullptr, "recorder", PA_STREAM_RECORD, "out.monitor", "monitor", &format, nullptr,
                               &attributes, &error);
        if (stream == nullptr) failure = pa_strerror(error);
        else thread = std::thread([this] { Loop(); });
    }
    ~Recorder() {
        running.store(false);
        if (thread.joinable()) thread.join();
        if (stream != nullptr) pa_simple_free(stream);
    }
    // Frames recorded so far (stereo, interleaved) and when the newest block arrived.
    std::size_t Frames() {
        std::lock_guard<std::mutex> lock(mutex);
        return samples.size() / 2;
    }
    std::vector<float> Copy() {
        std::lock_guard<std::mutex> lock(mutex);
        return samples;
    }
    // The first frame at or after `from` louder than `level`, and when its block arrived.
    bool FindOnset(std::size_t from, float level, std::size_t& frame, Clock::time_point& arrived) {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = from; i < samples.size() / 2; ++i) {
            if (std::fabs(samples[2 * i]) > level || std::fabs(samples[2 * i + 1]) > level) {
                frame = i;
                arrived = arrivals[i / kBlock];
                return true;
            }
        }
        return false;
    }
    std::string failure;

private:
    void Loop() {
        std::vector<float> block(2 * kBlock);
        while (running.load()) {
            int error = 0;
            if (pa_simple_read(stream, block.data(), block.size() * sizeof(float), &error) < 0) return;
            std::lock_guard<std::mutex> lock(mutex);
            samples.insert(samples.end(), block.begin(), block.end());
            arrivals.push_back(Clock::now());
        }
    }
    pa_simple* stream = nullptr;
    std::thread thread;
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::vector<float> samples;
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

// Each output that can reach the daemon: libpulse itself (what an unset KESTRUM_AUDIO
// takes), and ALSA through its "pulse" device.
class SoundServerOutput : public ::testing::TestWithParam<const char*> {};

TEST_P(SoundServerOutput, ATonePlaysAtItsPitchLevelAndPanSoonAfterPlaySound) {
    if (*GetParam() != '\0') setenv("KESTRUM_AUDIO", GetParam(), 1);
    else unsetenv("KESTRUM_AUDIO");
    reports.clear();
    SetBackendOverride(&HeadlessBackend());
    const ErrorHook previous = SetErrorHook(Keep);
    Recorder recorder;
    ASSERT_TRUE(recorder.failure.empty()) << "the monitor cannot be recorded: " << recorder.failure;
    WaitFor([&] { return recorder.Frames() >= 4 * kBlock; }, "recording");

    // One second of 440 Hz at 44.1 kHz, so the mixer resamples it, looped.
    Sound tone{44100, 1, std::vector<float>(44100)};
    for (std::size_t i = 0; i < tone.samples.size(); ++i)
        tone.samples[i] = 0.5f * float(std::sin(2.0 * kPi * 440.0 * double(i) / 44100.0));
    const PlayOptions options{0.8f, -0.5f, true, 1.0f};

    Kestrum engine;
    // How soon a sound is heard, end to end through the server and the recording: the best
    // of three starts, so that one slow moment of a busy machine does not decide it.
    double bestMs = 1e9;
    std::size_t onset = 0;
    VoiceId voice = 0;
    for (int start = 0; start < 3; ++start) {
        if (voice != 0) {
            engine.StopVoice(voice);
            const std::size_t after = recorder.Frames();
            WaitFor([&] {
                const std::vector<float> s = recorder.Copy();
                return s.size() / 2 >= after + 4 * kBlock && Rms(s, s.size() / 2 - 2 * kBlock, 2 * kBlock, 0) == 0.0;
            }, "silence after StopVoice");
        }
        const std::size_t from = recorder.Frames();
        const Clock::time_point played = Clock::now();
        voice = engine.PlaySound(tone, options);
        ASSERT_NE(voice, 0u);
        Clock::time_point heard;
        WaitFor([&] { return recorder.FindOnset(from, 0.01f, onset, heard); }, "tone");
        bestMs = std::min(bestMs, std::chrono::duration<double, std::milli>(heard - played).count());
    }
    std::printf("tone heard %.1f ms after PlaySound (best of three)\n", bestMs);
    EXPECT_LE(bestMs, 50.0) << "the tone was heard " << bestMs << " ms after PlaySound at best";

    // A fifth of a second of the tone, well after its onset.
    const std::size_t from = onset + 4800, count = 9600;
    WaitFor([&] { return recorder.Frames() >= from + count; }, "tone recorded");
    const std::vector<float> s = recorder.Copy();
    for (int c = 0; c < 2; ++c) {
        const double at440 = Power(s, from, count, c, 440.0);
        for (double other : {400.0, 480.0, 880.0, 1000.0}) EXPECT_GT(at440, 1000.0 * Power(s, from, count, c, other)) << other;
    }
    // The level asked for, in the channels the pan asks for: cos and sin of an eighth turn.
    const double amplitude = 0.5 * 0.8;
    EXPECT_NEAR(Rms(s, from, count, 0), amplitude * std::cos(kPi / 8.0) / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(Rms(s, from, count, 1), amplitude * std::sin(kPi / 8.0) / std::sqrt(2.0), 0.01);
    EXPECT_TRUE(reports.empty()) << reports.front().second;
    SetErrorHook(previous);
    SetBackendOverride(nullptr);
}

#if KESTRUM_ALSA_OUTPUT_BUILT
INSTANTIATE_TEST_SUITE_P(Outputs, SoundServerOutput, ::testing::Values("", "alsa:pulse"),
#else
INSTANTIATE_TEST_SUITE_P(Outputs, SoundServerOutput, ::testing::Values(""),
#endif
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return *info.param == '\0' ? std::string("Default") : std::string("AlsaPulse");
                         });

}  // namespace
}  // namespace vok
