#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "sound_mixer.h"

// Voices played, changed and stopped from two threads while a third mixes, as a game's
// engine thread, a loader thread and the sound output would, and streams filled by their
// feeder's thread: run under ThreadSanitizer.
namespace vok::sound {
namespace {

// Endless frames of a constant level, a few at a time.
class ConstantDecoder : public StreamDecoder {
public:
    uint32_t SampleRate() const override { return 44100; }
    uint32_t Channels() const override { return 1; }
    std::size_t Read(float* out, std::size_t frames) override {
        const std::size_t n = std::min<std::size_t>(frames, 300);
        std::fill_n(out, n, 0.2f);
        return n;
    }
    bool Rewind() override { return true; }
};

TEST(MixerThreads, CommandsFromTwoThreadsWhileMixing) {
    Mixer mixer;
    auto sound = std::make_shared<SoundData>();
    sound->sampleRate = 22050;
    sound->channels = 2;
    sound->samples.assign(2 * 2000, 0.25f);
    StreamFeeder feeder;
    std::atomic<bool> mixing{true};
    std::atomic<long> blocks{0};
    std::thread output([&] {
        std::vector<float> out(2 * 480);
        while (mixing.load()) {
            mixer.Mix(out.data(), 480);
            for (float v : out) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
            blocks.fetch_add(1);
        }
    });
    auto control = [&](unsigned seed) {
        std::mt19937 random(seed);
        std::vector<VoiceId> voices;
        for (int i = 0; i < 4000; ++i) {
            switch (random() % 6) {
                case 0:
                case 1: voices.push_back(mixer.Play(sound, {0.1f, 0.0f, random() % 4 == 0, 0.5f + float(random() % 4)})); break;
                case 2: if (!voices.empty()) mixer.Stop(voices[random() % voices.size()]); break;
                case 3: if (!voices.empty()) mixer.SetVoiceVolume(voices[random() % voices.size()], 0.05f); break;
                case 4: mixer.SetMasterVolume(float(random() % 3)); break;
                case 5:
                    if (random() % 50 == 0) mixer.StopAll();
                    if (random() % 20 == 0) {
                        auto stream = std::make_shared<Stream>(std::make_unique<ConstantDecoder>(), false);
                        stream->Fill(1000);
                        voices.push_back(mixer.PlayStream(stream, {0.1f, 0.5f, false, 2.0f}));
                        feeder.Add(std::move(stream));
                    }
                    break;
            }
        }
    };
    std::thread second(control, 2u);
    control(1u);
    second.join();
    // Everything sent has been taken once a few blocks have been mixed after it.
    mixer.StopAll();
    const long after = blocks.load();
    while (blocks.load() < after + 4) std::this_thread::yield();
    mixing.store(false);
    output.join();
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
    mixer.Collect();
}

}  // namespace
}  // namespace vok::sound
