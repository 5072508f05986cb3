/*
 * Tests the mixer against a plain double-precision model, and streamed playback against the same
 * sound played from memory. Parameterised cases vary rate, pan, speed, looping and block size,
 * since the result must not depend on how the output is cut into Mix calls. Other tests use a
 * constant signal to read gains straight from the output and check that changes ramp. The stream
 * tests follow data from a decoder through the ring to the mixer, including an empty ring and a
 * feeder thread. Global new and delete are replaced so that one test can count what Mix allocates
 * or frees.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "sound_mixer.h"

// Allocations made by a thread while it is marked as the mixing thread.
namespace {
// Per thread, so memory use on other threads is not counted while one thread mixes.
thread_local bool countAllocations = false;
std::atomic<int> allocationsCounted{0};
}  // namespace

// The replacements pair malloc with free themselves; GCC sees only new and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (countAllocations) allocationsCounted.fetch_add(1);
    // malloc(0) may return null, which would look like a failure here, while new has to return a
    // real pointer even for size 0.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    // Deleting null frees nothing, so it is not counted.
    if (countAllocations && p != nullptr) allocationsCounted.fetch_add(1);
    std::free(p);
}
// Forwards to the plain form, which does the counting, so that a sized delete counts once.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace vok::sound {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Makes no checks on purpose of any kind: the refusal test uses it to build sounds with a rate of
// 0, three channels or no samples.
std::shared_ptr<SoundData> MakeSound(uint32_t rate, uint32_t channels, std::vector<float> samples) {
    auto sound = std::make_shared<SoundData>();
    sound->sampleRate = rate;
    sound->channels = channels;
    sound->samples = std::move(samples);
    return sound;
}

// Values from + step x i, so neighbours differ when step is not 0 and a read from the wrong frame
// shows. Ramp(10, 0.1, 0.05) runs from 0.1 to 0.55.
std::vector<float> Ramp(std::size_t n, float from, float step) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = from + step * float(i);
    return v;
}

// What a voice adds to output frame k, worked out from the definitions: the source read at
// k x rate / 48000 x speed frames, between neighbouring frames linearly, silence after the
// end (or the start again for a loop); pan by cos/sin of a quarter turn, for stereo times
// sqrt(2) and at most 1.
void ReferenceVoice(const SoundData& s, const PlayOptions& o, std::size_t frames, std::vector<double>& sum) {
    // Source frames per output frame. A 24000 Hz sound at speed 1 gives 0.5, so output frame 3
    // reads at 1.5, halfway between source frames 1 and 2.
    const double ratio = double(s.sampleRate) / 48000.0 * double(o.speed);
    // Pan -1, 0 and 1 become 0, an eighth and a quarter of a turn. The gains are then (1, 0),
    // (0.707, 0.707) and (0, 1).
    const double angle = (double(o.pan) + 1.0) * kPi / 4.0;
    double gl = std::cos(angle), gr = std::sin(angle);
    // At the centre 0.707 x 1.414 is 1, so a stereo sound passes unchanged. At pan 0.6 the left
    // gain falls to about 0.44, while the right would be 1.34 and is held at 1.
    if (s.channels == 2) {
        gl = std::min(1.0, gl * std::sqrt(2.0));
        gr = std::min(1.0, gr * std::sqrt(2.0));
    }
    const std::size_t n = s.Frames();
    // Gives mono sounds the same sample for both channels. Interpolation asks for one frame past
    // the last, which is silence, or the first frame again in a loop.
    auto at = [&](std::size_t frame, uint32_t channel) -> double {
        if (frame >= n) {
            if (!o.loop) return 0.0;
            frame %= n;
        }
        return s.samples[frame * s.channels + (s.channels == 2 ? channel : 0)];
    };
    for (std::size_t k = 0; k < frames; ++k) {
        // Worked out afresh from k instead of adding the ratio each time, so rounding errors do
        // not build up over a long run.
        double t = double(k) * ratio;
        if (t >= double(n)) {
            if (!o.loop) break;
            t = std::fmod(t, double(n));
        }
        const auto i = std::size_t(t);
        const double frac = t - double(i);
        for (uint32_t c = 0; c < 2; ++c) {
            const double v = at(i, c) + (at(i + 1, c) - at(i, c)) * frac;
            // Adds to what earlier voices left in sum and does not clamp; clamping belongs to the
            // finished total, not to a single voice.
            sum[2 * k + c] += v * o.volume * (c == 0 ? gl : gr);
        }
    }
}

struct Played {
    std::shared_ptr<SoundData> sound;
    PlayOptions options;
};

struct MixCase {
    std::string name;
    std::vector<Played> voices;
    std::size_t frames;
    std::size_t block;  // frames per Mix call
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

class MixerSum : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixerSum, EqualsTheReferenceSumClamped) {
    const MixCase& c = GetParam();
    Mixer mixer;
    std::vector<double> sum(2 * c.frames, 0.0);
    for (const Played& p : c.voices) {
        ASSERT_NE(mixer.Play(p.sound, p.options), 0u);
        ReferenceVoice(*p.sound, p.options, c.frames, sum);
    }
    std::vector<float> out(2 * c.frames);
    // The last block may be shorter: 12 frames in blocks of 5 are mixed as 5, 5 and 2. Positions
    // are doubled because the output interleaves left and right.
    for (std::size_t at = 0; at < c.frames; at += c.block)
        mixer.Mix(out.data() + 2 * at, std::min(c.block, c.frames - at));
    // The margin allows for the mixer's float output against the double reference.
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], std::clamp(sum[i], -1.0, 1.0), 2e-5) << "sample " << i << " (frame " << i / 2 << ")";
}

const auto mono10 = MakeSound(48000, 1, Ramp(10, 0.1f, 0.05f));
// Twelve interleaved values, so six frames of left and right.
const auto stereo6 = MakeSound(48000, 2, {0.5f, -0.5f, 0.25f, -0.25f, 0.1f, 0.9f, -0.3f, 0.3f, 0.7f, 0.0f, 0.2f, -0.8f});
const auto tone = [] {
    std::vector<float> v(480);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = float(std::sin(2 * kPi * 440.0 * double(i) / 44100.0));
    return MakeSound(44100, 1, v);
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, MixerSum,
    ::testing::Values(
        MixCase{"MonoCentre", {{mono10, {0.5f, 0.0f, false, 1.0f}}}, 16, 16},
        MixCase{"MonoHardLeftAndRight", {{mono10, {1.0f, -1.0f, false, 1.0f}}, {mono10, {0.5f, 1.0f, false, 1.0f}}}, 12, 5},
        MixCase{"StereoBalanced", {{stereo6, {0.8f, 0.0f, false, 1.0f}}}, 8, 3},
        MixCase{"StereoPannedRight", {{stereo6, {1.0f, 0.6f, false, 1.0f}}}, 8, 8},
        MixCase{"HalfRateInterpolates", {{MakeSound(24000, 1, Ramp(6, -0.5f, 0.2f)), {}}}, 16, 7},
        MixCase{"DoubleSpeed", {{mono10, {1.0f, 0.0f, false, 2.0f}}}, 8, 8},
        MixCase{"Loops", {{MakeSound(48000, 1, {0.9f, -0.4f, 0.2f}), {1.0f, -0.3f, true, 1.0f}}}, 20, 6},
        MixCase{"LoopAtFractionalSpeed", {{mono10, {1.0f, 0.0f, true, 0.75f}}}, 40, 9},
        MixCase{"OtherRateTone", {{tone, {0.7f, 0.2f, false, 1.0f}}}, 600, 128},
        MixCase{"SumClampsWithoutWrapping",
                {{mono10, {3.0f, -1.0f, false, 1.0f}}, {stereo6, {2.0f, 0.0f, false, 1.0f}}, {mono10, {-4.0f, 1.0f, true, 1.5f}}},
                24, 10}),
    [](const auto& info) { return info.param.name; });

TEST(Mixer, RefusesWhatCannotPlay) {
    Mixer mixer;
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Bad {
        std::shared_ptr<SoundData> sound;
        PlayOptions options;
    };
    // The first six have a bad sound and the others bad options. A stereo sound with one sample
    // has no whole frame, and 384001 is one above the highest rate the loader tests name.
    const Bad bad[] = {
        {nullptr, {}},
        {MakeSound(48000, 3, Ramp(9, 0, 0)), {}},
        {MakeSound(0, 1, Ramp(9, 0, 0)), {}},
        {MakeSound(384001, 1, Ramp(9, 0, 0)), {}},
        {MakeSound(48000, 2, {0.5f}), {}},
        {MakeSound(48000, 1, {}), {}},
        {mono10, {1.0f, 0.0f, false, 0.0f}},
        {mono10, {1.0f, 0.0f, false, -1.0f}},
        {mono10, {1.0f, 0.0f, false, nan}},
        {mono10, {1.0f, 0.0f, false, 1e9f}},
        {mono10, {inf, 0.0f, false, 1.0f}},
        {mono10, {1.0f, nan, false, 1.0f}},
    };
    for (const Bad& b : bad) EXPECT_EQ(mixer.Play(b.sound, b.options), 0u);
    // Filled with ones so that the zeros counted below must have been written by Mix: with no
    // voice playing it still has to fill the buffer.
    std::vector<float> out(64, 1.0f);
    mixer.Mix(out.data(), 32);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 64);
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
}

// A constant left-only level: each output frame's left sample is the voice's gain.
std::vector<float> LeftLevels(Mixer& mixer, std::size_t frames) {
    // Reading the levels is not passive: it mixes, so voices and ramps move on by this many
    // frames.
    std::vector<float> out(2 * frames);
    mixer.Mix(out.data(), frames);
    std::vector<float> left(frames);
    for (std::size_t k = 0; k < frames; ++k) left[k] = out[2 * k];
    return left;
}

// Steps between neighbouring levels stay within a ramp's step: no click.
void ExpectSmooth(const std::vector<float>& levels, float from, float to) {
    // Starting from the level before the block also catches a jump at the block's first frame. The
    // block must be long enough for the ramp to finish, since its last level has to equal the
    // target.
    float previous = from;
    for (float level : levels) {
        // A linear ramp moves by the whole change over kRampFrames per frame; the 1e-6 is room for
        // float rounding.
        EXPECT_LE(std::fabs(level - previous), std::fabs(to - from) / float(Mixer::kRampFrames) + 1e-6f);
        previous = level;
    }
    EXPECT_FLOAT_EQ(levels.back(), to);
}

TEST(Mixer, StopsAndVolumeChangesRampWithoutAClick) {
    Mixer mixer;
    // With every sample at 1 and pan hard left, the left output is simply voice volume times
    // master volume.
    const auto dc = MakeSound(48000, 1, std::vector<float>(48000, 1.0f));
    const VoiceId a = mixer.Play(dc, {0.8f, -1.0f, true, 1.0f});
    ASSERT_NE(a, 0u);
    EXPECT_FLOAT_EQ(LeftLevels(mixer, 10).back(), 0.8f);

    mixer.SetVoiceVolume(a, 0.2f);
    ExpectSmooth(LeftLevels(mixer, 100), 0.8f, 0.2f);
    mixer.SetMasterVolume(0.5f);
    // The voice stays at 0.2 and the master halves it, so the target is 0.2 x 0.5 = 0.1.
    ExpectSmooth(LeftLevels(mixer, 100), 0.2f, 0.1f);

    mixer.Stop(a);
    // Mid-block: the voice fades out within the ramp and is gone from the next block.
    ExpectSmooth(LeftLevels(mixer, 100), 0.1f, 0.0f);
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
    mixer.SetVoiceVolume(a, 1.0f);  // an ended voice: nothing happens
    mixer.Stop(a);
    EXPECT_EQ(LeftLevels(mixer, 8), std::vector<float>(8, 0.0f));

    const VoiceId b = mixer.Play(dc, {1.0f, -1.0f, false, 1.0f});
    const VoiceId c = mixer.Play(dc, {1.0f, -1.0f, false, 1.0f});
    EXPECT_NE(b, c);
    EXPECT_FLOAT_EQ(LeftLevels(mixer, 4).back(), 1.0f);  // 2 x 1 x master 0.5
    EXPECT_EQ(mixer.ActiveVoices(), 2u);
    mixer.StopAll();
    // Both voices fade over the same frames, so their summed steps still fit one ramp from 1 to 0.
    ExpectSmooth(LeftLevels(mixer, 80), 1.0f, 0.0f);
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
}

// Frames from memory as a file decoder gives them: at most `piece` a call, however many are
// asked for.
class MemoryDecoder : public StreamDecoder {
public:
    MemoryDecoder(const SoundData& sound, std::size_t piece) : sound(sound), piece(piece) {}
    uint32_t SampleRate() const override { return sound.sampleRate; }
    uint32_t Channels() const override { return sound.channels; }
    // Returns the frames copied, and 0 once the end is reached. Ten frames with a piece of 3 come
    // out as 3, 3, 3, 1 and then 0.
    std::size_t Read(float* out, std::size_t frames) override {
        const std::size_t n = std::min({frames, piece, sound.Frames() - at});
        std::copy_n(sound.samples.begin() + long(at * sound.channels), n * sound.channels, out);
        at += n;
        return n;
    }
    bool Rewind() override {
        at = 0;
        return true;
    }

private:
    // A reference without ownership: the sound has to outlive the decoder, and with it the stream
    // that holds the decoder.
    const SoundData& sound;
    std::size_t piece;
    // The next frame to read, not the next sample; Read multiplies by the channel count. It does
    // not pass Frames(), so the subtraction in Read cannot wrap.
    std::size_t at = 0;
};

struct StreamCase {
    std::string name;
    std::shared_ptr<SoundData> sound;
    PlayOptions options;
    std::size_t frames;  // mixed in all
    std::size_t block;   // frames per Mix call; the ring is topped up before each
    std::size_t piece;   // frames per decoder read
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class MixerStream : public ::testing::TestWithParam<StreamCase> {};

// A stream kept ahead of the mixer plays bit for bit as the same sound in memory: the same
// interpolation between the same frames, across the ring's wrap and a loop's restart.
TEST_P(MixerStream, PlaysExactlyAsTheSameSoundInMemory) {
    const StreamCase& c = GetParam();
    Mixer fromMemory, fromStream;
    ASSERT_NE(fromMemory.Play(c.sound, c.options), 0u);
    // The stream and the voice both get the loop flag from the same options, so the two sides
    // restart alike.
    auto stream = std::make_shared<Stream>(std::make_unique<MemoryDecoder>(*c.sound, c.piece), c.options.loop);
    stream->Fill(1);
    ASSERT_NE(fromStream.PlayStream(stream, c.options), 0u);
    std::vector<float> expected(2 * c.frames), actual(2 * c.frames);
    for (std::size_t at = 0; at < c.frames; at += c.block) {
        const std::size_t n = std::min(c.block, c.frames - at);
        // Refilled before the mixing on this same thread, so the result does not depend on timing.
        stream->Fill();
        fromMemory.Mix(expected.data() + 2 * at, n);
        fromStream.Mix(actual.data() + 2 * at, n);
    }
    // Exact equality, because both paths should do the same arithmetic on the same frames; a
    // tolerance could hide a frame read from the wrong place.
    for (std::size_t i = 0; i < actual.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "sample " << i;
    EXPECT_EQ(stream->Underruns(), 0u);
    EXPECT_EQ(fromStream.ActiveVoices(), fromMemory.ActiveVoices());
    // A stream is given up when its voice ends. The looping case still has a voice at the end, so
    // there the flag must be false.
    EXPECT_EQ(stream->Abandoned(), fromStream.ActiveVoices() == 0);
}

// Repeatable noise from unsigned arithmetic that wraps at 2^32, read as signed and scaled to -1 to
// 1. Neighbouring frames are unrelated, so a slip by one frame in the ring cannot pass unnoticed.
const auto longNoise = [] {
    std::vector<float> v(2 * 100000);
    uint32_t x = 1;
    for (float& f : v) f = float(int32_t(x = x * 1664525u + 1013904223u)) / 2147483648.0f;
    return MakeSound(44100, 2, v);
}();

// In the last case a block of 4096 uses about 4096 x 44100 / 48000 x 1.7 = 6397 source frames,
// more than one decoder read of 4093 supplies.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixerStream,
    ::testing::Values(StreamCase{"MonoToItsEnd", mono10, {0.5f, 0.3f, false, 1.0f}, 16, 5, 3},
                      StreamCase{"StereoSlower", stereo6, {1.0f, -0.2f, false, 0.6f}, 16, 4, 1},
                      StreamCase{"OtherRate", tone, {0.7f, 0.0f, false, 1.0f}, 600, 128, 100},
                      StreamCase{"LoopsAtFractionalSpeed", mono10, {1.0f, 0.0f, true, 0.75f}, 60, 9, 4},
                      StreamCase{"LongerThanTheRingAndFaster", longNoise, {0.8f, 0.5f, false, 1.7f}, 90000, 4096, 4093}),
    [](const auto& info) { return info.param.name; });

// A feeder that falls behind leaves silence, counted, and the voice goes on where it was.
TEST(MixerStream, AnEmptyRingIsSilenceAndPlayResumesWhereItStopped) {
    const auto sound = MakeSound(48000, 1, Ramp(40, 0.01f, 0.02f));
    Mixer fromMemory, fromStream;
    ASSERT_NE(fromMemory.Play(sound, {}), 0u);
    auto stream = std::make_shared<Stream>(std::make_unique<MemoryDecoder>(*sound, 1000), false);
    // Output frame k needs source frames k and k + 1, so 12 frames are enough for 0 to 10. The
    // other 5 frames of the block of 16 find nothing, and together count as one underrun.
    stream->Fill(12);
    ASSERT_NE(fromStream.PlayStream(stream, {}), 0u);
    std::vector<float> expected(2 * 50), gap(2 * 16), rest(2 * 50);
    fromMemory.Mix(expected.data(), 50);
    fromStream.Mix(gap.data(), 16);
    EXPECT_EQ(stream->Underruns(), 1u);
    // Frames 0 to 10 need only the first 12: the rest of the block is silence.
    for (std::size_t i = 0; i < 22; ++i) EXPECT_EQ(gap[i], expected[i]) << i;
    for (std::size_t i = 22; i < gap.size(); ++i) EXPECT_EQ(gap[i], 0.0f) << i;
    stream->Fill();
    // Playing goes on from frame 11, and 11 + 39 = 50 matches the length of the expected output.
    // The 40-frame sound ends within this block, which must not count as another underrun.
    fromStream.Mix(rest.data(), 39);
    for (std::size_t i = 0; i < 2 * 39; ++i) EXPECT_EQ(rest[i], expected[22 + i]) << i;
    EXPECT_EQ(stream->Underruns(), 1u);
    EXPECT_EQ(fromStream.ActiveVoices(), 0u);
    EXPECT_TRUE(stream->Abandoned());
}

// A stopped stream fades as a sound does and is let go, so that its feeder drops it.
TEST(MixerStream, StoppingLetsTheFeederDropTheStream) {
    // Declared before the feeder and the stream, so it is destroyed after them: the decoder refers
    // to these samples without owning them.
    const auto dc = MakeSound(48000, 1, std::vector<float>(4800, 1.0f));
    Mixer mixer;
    StreamFeeder feeder;
    auto stream = std::make_shared<Stream>(std::make_unique<MemoryDecoder>(*dc, 512), true);
    stream->Fill(100);
    const VoiceId voice = mixer.PlayStream(stream, {0.5f, -1.0f, true, 1.0f});
    ASSERT_NE(voice, 0u);
    feeder.Add(stream);
    // The feeder fills it on its own thread while the mixer plays.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for the other thread by polling. The deadline turns a feeder that makes no progress
    // into a failed check instead of a test that hangs.
    while (stream->Ready() < Stream::kRingFrames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(stream->Ready(), Stream::kRingFrames);
    EXPECT_FLOAT_EQ(LeftLevels(mixer, 2000).back(), 0.5f);
    mixer.Stop(voice);
    ExpectSmooth(LeftLevels(mixer, 100), 0.5f, 0.0f);
    EXPECT_TRUE(stream->Abandoned());
    // Removal happens on the feeder's side some time after the stream is given up, so the count is
    // polled too, within the same deadline.
    while (feeder.Count() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(feeder.Count(), 0u);
    EXPECT_EQ(stream->Underruns(), 0u);
}

TEST(Mixer, MixingAllocatesAndFreesNothingWhileVoicesComeAndGo) {
    Mixer mixer;
    // 32 stereo frames at 22050 Hz last about 70 output frames at speed 1, so voices that do not
    // loop end inside the 256-frame block being counted.
    const auto shortSound = MakeSound(22050, 2, Ramp(64, -0.5f, 0.01f));
    std::vector<float> out(2 * 256);
    std::vector<VoiceId> ids;
    for (int round = 0; round < 50; ++round) {
        for (int v = 0; v < 8; ++v) ids.push_back(mixer.Play(shortSound, {0.1f, float(v) / 8.0f, v % 2 == 0, 1.0f + float(v) / 4.0f}));
        auto stream = std::make_shared<Stream>(std::make_unique<MemoryDecoder>(*shortSound, 16), round % 2 == 0);
        stream->Fill();
        ids.push_back(mixer.PlayStream(stream, {0.2f, 0.0f, false, 0.9f}));
        // This voice may be long gone: in round 10 it is entry 49, started in round 5 and ended by
        // StopAll in round 9.
        mixer.SetVoiceVolume(ids[ids.size() / 2], 0.3f);
        // Third from the end is the looping voice with v = 6, just started, so its fade falls
        // inside the counted block.
        mixer.Stop(ids[ids.size() - 3]);
        if (round % 10 == 9) mixer.StopAll();
        // Covers the Mix call alone, because Play and building a stream may allocate. Frees count
        // as well, so Mix must not drop the last reference to a sound or stream whose voice has
        // ended.
        countAllocations = true;
        mixer.Mix(out.data(), 256);
        countAllocations = false;
    }
    EXPECT_EQ(allocationsCounted.load(), 0);
}

}  // namespace
}  // namespace vok::sound
