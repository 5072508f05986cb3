#pragma once

#include <memory>
#include <mutex>

#include "kestrum/sound.h"
#include "sound_mixer.h"
#include "sound_output.h"
#include "sound_stream.h"

namespace vok::sound {

// The engine's sound: its mixer, and the output that plays it, started by the first Play
// so that a program that plays nothing opens no device.
class Player {
public:
    Player() = default;
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Copies the samples (non-finite ones as 0), so that the Sound may change or go away
    // while the voice plays.
    VoiceId Play(const Sound& sound, const PlayOptions& options);
    // Opens the music's file again and plays it as a stream that the feeder keeps filled.
    VoiceId PlayMusic(const Music& music, const PlayOptions& options);
    Mixer& GetMixer() { return mixer; }
    // Stops the output, if one was started; Play starts it again.
    void Close();

private:
    void StartOutput();

    Mixer mixer;
    std::mutex outputLock;  // held while the output starts or stops, never while mixing
    std::unique_ptr<AudioOutput> output;
    StreamFeeder feeder;  // stopped before the output and the mixer go
};

}  // namespace vok::sound
