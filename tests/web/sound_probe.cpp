// A looping 440 Hz tone for sound.test.mjs, played through the engine's default sound
// output: hard left from the start (silent until the page's first click or key lets the
// browser play it), and hard right from the frame that sees R go down; Q ends the program.
// Each PlaySound is written to standard output with the page's clock: "tone left at MS".
#include <emscripten.h>

#include <cmath>
#include <cstdio>

#include "kestrum/kestrum.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kAmplitude = 0.5f;
constexpr float kVolume = 0.8f;

// One second, 440 whole cycles: it loops without a seam.
vok::Sound Tone() {
    vok::Sound tone{48000, 1, std::vector<float>(48000)};
    for (std::size_t i = 0; i < tone.samples.size(); ++i)
        tone.samples[i] = kAmplitude * float(std::sin(2.0 * kPi * 440.0 * double(i) / 48000.0));
    return tone;
}

class SoundProbe : public vok::Kestrum {
public:
    SoundProbe() { applicationName = "Sound probe"; }

    bool OnCreate() override {
        Play("left", -1.0f);
        return true;
    }

    bool OnFrame(float) override {
        if (KeyState(vok::KeyCode::R).wentDown) {
            StopAllSounds();
            Play("right", 1.0f);
        }
        Clear(vok::Rgba(0, 0, 0, 255));
        return !KeyState(vok::KeyCode::Q).wentDown;
    }

private:
    void Play(const char* side, float pan) {
        const double at = emscripten_get_now();
        if (PlaySound(tone, {kVolume, pan, true, 1.0f}) == 0) std::printf("tone %s did not play\n", side);
        else std::printf("tone %s at %.3f\n", side, at);
    }

    vok::Sound tone = Tone();
};

}  // namespace

int main() {
    SoundProbe probe;
    if (probe.Configure(64, 32, 2, 2, false, false, false) != vok::Status::Succeeded) return 1;
    return probe.Run() == vok::Status::Succeeded ? 0 : 1;
}
