// The mixer at length, as a game uses it: 32 voices of sounds and music starting, changing
// and stopping at random from two threads, while an output thread mixes a 10 ms block on
// time, every 10 ms, and the feeder keeps the music's rings full. Under ThreadSanitizer
// (the tsan stage) any race is reported. With --on-time, for a quiet machine, every stream
// must stay ahead of the mixer and each block be mixed before the 30 ms that an output
// holds run out.
//
//   sound_endurance_tests [--seconds=N] [--on-time]     (tools/sound-endurance.sh: 600 s)
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "sound_mixer.h"

namespace vok::sound {
namespace {

using Clock = std::chrono::steady_clock;

int seconds = 20;
bool onTime = false;

// Endless music: a slow sweep, decoded a few hundred frames at a time.
class SweepDecoder : public StreamDecoder {
public:
    explicit SweepDecoder(uint32_t channels) : channels(channels) {}
    uint32_t SampleRate() const override { return 44100; }
    uint32_t Channels() const override { return channels; }
    std::size_t Read(float* out, std::size_t frames) override {
        const std::size_t n = std::min<std::size_t>(frames, 441);
        for (std::size_t i = 0; i < n * channels; ++i) out[i] = float(int((at + i) % 200) - 100) / 400.0f;
        at += n * channels;
        return n;
    }
    bool Rewind() override {
        at = 0;
        return true;
    }

private:
    uint32_t channels;
    std::size_t at = 0;
};

TEST(SoundEndurance, VoicesComeAndGoWhileBlocksAreMixedOnTime) {
    Mixer mixer;
    StreamFeeder feeder;
    std::vector<std::shared_ptr<SoundData>> sounds;
    for (uint32_t channels : {1u, 2u}) {
        for (uint32_t rate : {22050u, 48000u}) {
            auto sound = std::make_shared<SoundData>();
            sound->sampleRate = rate;
            sound->channels = channels;
            sound->samples.resize(std::size_t(rate / 4) * channels);
            for (std::size_t i = 0; i < sound->samples.size(); ++i) sound->samples[i] = float(int(i % 97) - 48) / 200.0f;
            sounds.push_back(sound);
        }
    }

    std::atomic<bool> running{true};
    std::atomic<long> blocks{0}, late{0};
    std::atomic<long> worstLateMicroseconds{0};
    std::thread output([&] {
        std::vector<float> block(2 * 480);
        Clock::time_point due = Clock::now();
        while (running.load()) {
            mixer.Mix(block.data(), 480);
            for (float v : block) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
            blocks.fetch_add(1);
            const Clock::time_point done = Clock::now();
            const long lateBy = long(std::chrono::duration_cast<std::chrono::microseconds>(done - due).count());
            // An output holds about 30 ms: a block finished later than that is heard as a gap.
            if (lateBy > 30000) {
                late.fetch_add(1);
                due = done;
            }
            worstLateMicroseconds.store(std::max(worstLateMicroseconds.load(), lateBy));
            due += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(due);
        }
    });

    // Streams still playing; those let go are counted and dropped.
    std::mutex streamsLock;
    std::vector<std::shared_ptr<Stream>> streams;
    uint64_t underruns = 0, streamsPlayed = 0;
    auto count = [&](bool all) {
        std::lock_guard<std::mutex> guard(streamsLock);
        for (auto it = streams.begin(); it != streams.end();) {
            if (!all && !(*it)->Abandoned()) {
                ++it;
                continue;
            }
            underruns += (*it)->Underruns();
            it = streams.erase(it);
        }
    };
    auto control = [&](unsigned seed) {
        std::mt19937 random(seed);
        std::vector<VoiceId> voices;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (voices.size() < 16 || random() % 3 == 0) {
                const PlayOptions options{0.05f, float(int(random() % 21) - 10) / 10.0f, random() % 3 == 0,
                                          0.5f + float(random() % 7) * 0.25f};
                if (random() % 8 == 0) {
                    auto stream = std::make_shared<Stream>(std::make_unique<SweepDecoder>(1 + random() % 2), options.loop);
                    stream->Fill(4410);
                    voices.push_back(mixer.PlayStream(stream, options));
                    feeder.Add(stream);
                    std::lock_guard<std::mutex> guard(streamsLock);
                    streams.push_back(std::move(stream));
                    ++streamsPlayed;
                } else {
                    voices.push_back(mixer.Play(sounds[random() % sounds.size()], options));
                }
            }
            // 16 voices a thread at most: the oldest stops.
            if (voices.size() > 16) {
                mixer.Stop(voices.front());
                voices.erase(voices.begin());
            }
            if (!voices.empty() && random() % 4 == 0) mixer.SetVoiceVolume(voices[random() % voices.size()], 0.03f);
            if (random() % 500 == 0) mixer.SetMasterVolume(0.5f + float(random() % 3) * 0.25f);
            if (random() % 100 == 0) count(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 5));
        }
        for (VoiceId voice : voices) mixer.Stop(voice);
    };
    std::thread second(control, 2u);
    control(1u);
    second.join();
    const long after = blocks.load();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
    while (blocks.load() < after + 4 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    running.store(false);
    output.join();

    count(true);
    std::printf("%ld blocks mixed, %llu streams, %llu stream underruns, %ld blocks late, the latest %.1f ms\n",
                blocks.load(), static_cast<unsigned long long>(streamsPlayed), static_cast<unsigned long long>(underruns),
                late.load(),
                double(worstLateMicroseconds.load()) / 1000.0);
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
    // A machine busy with other work starves the threads of their turns, whatever the code.
    if (onTime) {
        EXPECT_EQ(underruns, 0u) << "streams that ran dry";
        EXPECT_EQ(late.load(), 0) << "blocks mixed too late for an output";
    }
    mixer.Collect();
}

}  // namespace
}  // namespace vok::sound

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int n = 1; n < argc; ++n) {
        if (std::strncmp(argv[n], "--seconds=", 10) == 0) {
            vok::sound::seconds = std::atoi(argv[n] + 10);
        } else if (std::strcmp(argv[n], "--on-time") == 0) {
            vok::sound::onTime = true;
        } else {
            std::fprintf(stderr, "usage: %s [--seconds=N] [--on-time]\n", argv[0]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
