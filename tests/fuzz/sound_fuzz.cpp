// The WAV reader and the Ogg Vorbis decoder on arbitrary bytes: a sound comes out whole
// (mono or stereo, a rate that plays, whole frames, finite samples) or not at all, with a
// reason.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sound_decode.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void Check(bool decoded, const vok::Sound& sound, const std::string& why) {
    if (!decoded) {
        if (why.empty()) Fail("a refusal without a reason");
        return;
    }
    if (sound.channels != 1 && sound.channels != 2) Fail("a sound with neither one channel nor two");
    if (sound.sampleRate < 1 || sound.sampleRate > 384000) Fail("a sound at a rate that cannot play");
    if (sound.samples.empty() || sound.samples.size() % sound.channels != 0) Fail("a sound without whole frames");
    if (sound.samples.size() > vok::sound::kMaxSoundSamples) Fail("a sound longer than the limit");
    for (float sample : sound.samples)
        if (!std::isfinite(sample)) Fail("a sample that is not finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    vok::Sound sound;
    Check(vok::sound::DecodeWav(data, size, sound, why), sound, why);
    why.clear();
    sound = vok::Sound{};
    Check(vok::sound::DecodeVorbis(data, size, sound, why), sound, why);
    return 0;
}
