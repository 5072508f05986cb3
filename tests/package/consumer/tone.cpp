#include <cmath>
#include <kestrum/kestrum.h>

// Makes a 440 Hz tone in code and plays it for a second, centred, at half scale; the
// sound output is the one KESTRUM_AUDIO names, or the first that starts.
class Tone : public vok::Kestrum {
    vok::Sound tone{48000, 1, std::vector<float>(48000)};
    float time = 0.0f;
    bool OnCreate() override {
        for (std::size_t i = 0; i < tone.samples.size(); ++i)
            tone.samples[i] = 0.5f * float(std::sin(2.0 * 3.14159265358979323846 * 440.0 * double(i) / 48000.0));
        return PlaySound(tone, {1.0f, 0.0f, true, 1.0f}) != 0;
    }
    bool OnFrame(float elapsed) override {
        time += elapsed;
        return time < 1.0f;
    }
};

int main() {
    Tone app;
    if (app.Configure(64, 48, 1, 1, false, true, false) != vok::Status::Succeeded) return 1;
    return app.Run() == vok::Status::Succeeded ? 0 : 1;
}
