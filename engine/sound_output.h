#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sound_mixer.h"

namespace vok::sound {

// A sound device, or a stand-in for one, that pulls blocks from a mixer on a thread of its
// own (or of the system's) between Start and Stop.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts pulling from `mixer`, which outlives the output; false with `why` (a few words)
    // when the device cannot start.
    virtual bool Start(Mixer& mixer, std::string& why) = 0;
    // After it returns, the mixer is not called again. Called once, after a Start that
    // succeeded.
    virtual void Stop() = 0;
};

// One kind of output, as KESTRUM_AUDIO names it; `argument` is what follows the name and a
// colon ("file:PATH.wav").
struct AudioBackend {
    std::string name;
    bool triedByDefault = false;  // else only by name
    std::unique_ptr<AudioOutput> (*make)(const std::string& argument) = nullptr;
};

// This build's outputs, in the order an unset KESTRUM_AUDIO tries them; "null" and "file"
// are in every build.
const std::vector<AudioBackend>& BuiltAudioBackends();

// The output that KESTRUM_AUDIO names, or the first default one that starts, already
// started on `mixer`; "null" when none starts. Reports (SoundOutputFallback) in one line
// when it did not get the output named, or the first it tried.
std::unique_ptr<AudioOutput> StartAudioOutput(Mixer& mixer);

}  // namespace vok::sound
