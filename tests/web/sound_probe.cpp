// A looping 440 Hz tone for sound.test.mjs, played through the engine's default sound
// output: hard left from the start, after a 0.2 s beep at 880 Hz (both silent until the
// page's first click or key lets the browser play them), and hard right from the frame that
// sees R go down, after the program's memory has grown past what it was when the output
// started; Q ends the program. Each PlaySound is written to standard output with the
// page's clock just after the call: "tone left at MS".
#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "kestrum/kestrum.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kAmplitude = 0.5f;
constexpr float kVolume = 0.8f;

// Whole cycles of `hertz` for `frames` at 48 kHz: the 440 Hz second loops without a seam.
vok::Sound Tone(double hertz, std::size_t frames) {
    vok::Sound tone{48000, 1, std::vector<float>(frames)};
    for (std::size_t i = 0; i < tone.samples.size(); ++i)
        tone.samples[i] = kAmplitude * float(std::sin(2.0 * kPi * hertz * double(i) / 48000.0));
    return tone;
}

class SoundProbe : public vok::Kestrum {
public:
    SoundProbe() { applicationName = "Sound probe"; }

    bool OnCreate() override {
        Play("beep", beep, -1.0f, false);
        Play("left", tone, -1.0f, true);
        return true;
    }

    bool OnFrame(float) override {
        if (KeyState(vok::KeyCode::R).wentDown) {
            ballast.assign(std::size_t(96) << 20, 1);  // more than the page's first 64 MB
            StopAllSounds();
            Play("right", tone, 1.0f, true);
        }
        Clear(vok::Rgba(0, 0, 0, 255));
        return !KeyState(vok::KeyCode::Q).wentDown;
    }

private:
    void Play(const char* name, const vok::Sound& sound, float pan, bool loop) {
        const bool played = PlaySound(sound, {kVolume, pan, loop, 1.0f}) != 0;
        const double at = emscripten_get_now();
        if (played) std::printf("tone %s at %.3f\n", name, at);
        else std::printf("tone %s did not play\n", name);
    }

    vok::Sound beep = Tone(880.0, 9600);
    vok::Sound tone = Tone(440.0, 48000);
    std::vector<char> ballast;
};

}  // namespace

int main() {
    SoundProbe probe;
    if (probe.Configure(64, 32, 2, 2, false, false, false) != vok::Status::Succeeded) return 1;
    return probe.Run() == vok::Status::Succeeded ? 0 : 1;
}
