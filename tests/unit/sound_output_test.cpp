/*
 * Checks sound output end to end by sending it to a WAV file, loading that file back and comparing
 * samples, and checks the float to 16-bit conversion on its own. The fixture swaps in the headless
 * backend and an error hook that collects messages in a shared list, so tests can count what was
 * reported. Each test picks its output through an environment variable before constructing an
 * engine. File tests then poll the file's size, destroy the engine and only then load what was
 * written.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kestrum/backend.h"
#include "kestrum/errors.h"
#include "kestrum/kestrum.h"
#include "pcm16.h"

namespace vok {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Lives outside the fixture because Keep is a free function and has no fixture to reach. SetUp
// empties it, so messages do not carry over between tests.
std::vector<std::pair<ErrorCode, std::string>> reports;
void Keep(ErrorCode code, const std::string& message) { reports.emplace_back(code, message); }

void SetAudio(const char* value) {
#ifdef _WIN32
    _putenv_s("KESTRUM_AUDIO", value);
#else
    // The last argument, 1, replaces an existing value; with 0 the second SetAudio in a test would
    // be ignored.
    setenv("KESTRUM_AUDIO", value, 1);
#endif
}

class SoundOutput : public ::testing::Test {
protected:
    void SetUp() override {
        SetBackendOverride(&HeadlessBackend());
        reports.clear();
        // SetErrorHook hands back the hook it replaces, which TearDown reinstalls.
        previous = SetErrorHook(Keep);
    }
    void TearDown() override {
        SetErrorHook(previous);
        SetAudio("");
        SetBackendOverride(nullptr);
    }
    ErrorHook previous = nullptr;
};

// Half a tenth of a second of 440 Hz at 48 kHz, its first sample not 0.
Sound Tone() {
    Sound tone{48000, 1, std::vector<float>(4800)};
    for (std::size_t i = 0; i < tone.samples.size(); ++i)
        tone.samples[i] = 0.5f * float(std::sin(2.0 * kPi * 440.0 * (double(i) + 0.5) / 48000.0));
    return tone;
}

TEST_F(SoundOutput, AFileHoldsExactlyWhatTheMixerMade) {
    const std::string path = "sound_output_test.wav";
    std::filesystem::remove(path);
    SetAudio(("file:" + path).c_str());
    const Sound tone = Tone();
    {
        // The inner block destroys the engine before the file is loaded below.
        Kestrum engine;
        ASSERT_NE(engine.PlaySound(tone, {1.0f, -1.0f, false, 1.0f}), 0u);  // hard left: gain exactly 1
        // Blocks are written as they would play: wait until the tone and a fifth of a
        // second after it are in the file.
        const std::uintmax_t enough = 58 + 8 * (tone.samples.size() + 9600);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::error_code error;
        // Waits for 58 + 8 * (4800 + 9600) = 115258 bytes. On failure file_size returns the
        // largest uintmax_t, which would pass as big enough, so the error is tested too, after the
        // call has set it.
        while (std::filesystem::file_size(path, error) < enough || error) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file stopped growing";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(reports.empty());
    Sound written;
    ASSERT_EQ(LoadSound(path, written), Status::Succeeded);
    EXPECT_EQ(written.sampleRate, 48000u);
    ASSERT_EQ(written.channels, 2u);
    // Skips silence written before the tone began. This finds the exact start because the tone's
    // first sample is about 0.014, not 0. In an all-silent file start reaches Frames() and the
    // next assertion fails.
    std::size_t start = 0;
    while (start < written.Frames() && written.samples[2 * start] == 0.0f) ++start;
    ASSERT_GE(written.Frames(), start + tone.samples.size() + 9600);
    for (std::size_t i = 0; i < written.Frames(); ++i) {
        // Testing i >= start first keeps the unsigned subtraction from wrapping. With start 480,
        // frame 5279 expects the tone's sample 4799 and frame 5280 expects 0.
        const float expected = i >= start && i - start < tone.samples.size() ? tone.samples[i - start] : 0.0f;
        ASSERT_EQ(written.samples[2 * i], expected) << "frame " << i;
        ASSERT_EQ(written.samples[2 * i + 1], 0.0f) << "frame " << i;
    }
}

// What the file output wrote while `play` played on an engine, from its first sound on,
// once `frames` frames are in it.
std::vector<float> Recorded(const std::function<VoiceId(Kestrum&)>& play, std::size_t frames) {
    const std::string path = "sound_output_test_recorded.wav";
    std::filesystem::remove(path);
    SetAudio(("file:" + path).c_str());
    {
        Kestrum engine;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. Failures further down return an empty vector, which the caller's size
        // check catches.
        EXPECT_NE(play(engine), 0u);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::error_code error;
        while (std::filesystem::file_size(path, error) < 58 + 8 * (frames + 4800) || error) {
            if (std::chrono::steady_clock::now() > deadline) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    Sound written;
    if (LoadSound(path, written) != Status::Succeeded) return {};
    std::size_t start = 0;
    while (start < written.Frames() && written.samples[2 * start] == 0.0f && written.samples[2 * start + 1] == 0.0f) ++start;
    if (written.Frames() < start + frames) return {};
    // Samples are interleaved in pairs, so frame n begins at index 2 * n. Cutting both ends lets
    // two recordings be compared even if their leading silence differs.
    return {written.samples.begin() + long(2 * start), written.samples.begin() + long(2 * (start + frames))};
}

TEST_F(SoundOutput, MusicPlaysAsTheSameFileLoadedAsASound) {
    const std::string file = std::string(KESTRUM_SOURCE_DIR) + "/tests/fixtures/sound/tone.ogg";
    Music music;
    ASSERT_EQ(OpenMusic(file, music), Status::Succeeded);
    Sound sound;
    ASSERT_EQ(LoadSound(file, sound), Status::Succeeded);
    const PlayOptions options{0.7f, 0.3f, true, 1.0f};
    // Three times round the loop.
    const std::size_t frames = 3 * 4800;
    const std::vector<float> streamed = Recorded([&](Kestrum& engine) { return engine.PlayMusic(music, options); }, frames);
    const std::vector<float> whole = Recorded([&](Kestrum& engine) { return engine.PlaySound(sound, options); }, frames);
    ASSERT_EQ(streamed.size(), 2 * frames);
    EXPECT_EQ(streamed, whole);
    EXPECT_TRUE(reports.empty());

    // Music whose file went away since it was opened: no voice, and one line that says so.
    const std::string moved = "sound_output_test_music.ogg";
    // Overwrites a copy that an interrupted earlier run may have left.
    std::filesystem::copy_file(file, moved, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(OpenMusic(moved, music), Status::Succeeded);
    std::filesystem::remove(moved);
    SetAudio("null");
    Kestrum engine;
    EXPECT_EQ(engine.PlayMusic(music), 0u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, ErrorCode::SoundNotLoaded);
    EXPECT_NE(reports[0].second.find("could not be played"), std::string::npos) << reports[0].second;
}

TEST_F(SoundOutput, AnOutputThatCannotStartLeavesSilenceAndOneLine) {
    const std::string unwritable = (std::filesystem::temp_directory_path() / "no_such_folder" / "x.wav").string();
    struct Case {
        std::string setting;
        std::string said;
    };
    const Case cases[] = {
        {"bogus", "names no sound output"},
        {"file:", "file needs a path"},
        {"file:" + unwritable, "cannot be written"},
    };
    // Both plays must return a voice although the output failed, and together they may add only
    // one message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        SetAudio(c.setting.c_str());
        reports.clear();
        Kestrum engine;
        EXPECT_NE(engine.PlaySound(Tone()), 0u);
        EXPECT_NE(engine.PlaySound(Tone()), 0u);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, ErrorCode::SoundOutputFallback);
        EXPECT_NE(reports[0].second.find(c.said), std::string::npos) << reports[0].second;
        EXPECT_NE(reports[0].second.find("silently"), std::string::npos) << reports[0].second;
    }
    SetAudio("null");
    reports.clear();
    Kestrum engine;
    // Refused sounds return 0 without a report: no samples, three channels, or a last option of 0.
    EXPECT_EQ(engine.PlaySound(Sound{}), 0u);
    EXPECT_EQ(engine.PlaySound(Sound{48000, 3, {0, 0, 0}}), 0u);
    EXPECT_EQ(engine.PlaySound(Tone(), {1.0f, 0.0f, false, 0.0f}), 0u);
    EXPECT_TRUE(reports.empty());
}

TEST(Pcm16, RoundsToNearestAndClampsSymmetrically) {
    // One 16-bit step: 0.4 of it must give 0 and 0.6 must give 1. Likewise 0.5 scales to 16383.5
    // and must give 16384, where truncation would give 16383.
    const float lsb = 1.0f / 32767.0f;
    struct Case {
        float sample;
        int16_t expected;
    };
    const Case cases[] = {
        {0.0f, 0},          {1.0f, 32767},         {-1.0f, -32767},       {0.5f, 16384},
        {-0.5f, -16384},    {0.4f * lsb, 0},        {0.6f * lsb, 1},       {-0.6f * lsb, -1},
        {1.5f, 32767},      {-1.5f, -32767},       {1e30f, 32767},        {-1e30f, -32767},
        {INFINITY, 32767},  {-INFINITY, -32767},   {NAN, 0},              {1.0f - lsb / 4, 32767},
    };
    for (const Case& c : cases) EXPECT_EQ(sound::ToPcm16(c.sample), c.expected) << c.sample;
}

}  // namespace
}  // namespace vok
