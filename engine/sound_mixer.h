#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kestrum/sound.h"
#include "sound_stream.h"

namespace vok::sound {

// A sound's samples as voices share them: never changed once made.
struct SoundData {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    std::vector<float> samples;
    std::size_t Frames() const { return samples.size() / channels; }
};

// Sums voices into 48 kHz stereo float. Two sides, each lock-free:
// - control (Play, Stop...): any thread; each call hands a command to the audio side and
//   frees what the audio side has finished with, so memory is made and freed here only;
// - audio (Mix): one thread at a time, the output's; it takes the waiting commands at the
//   start of each block and allocates and frees nothing.
// A voice plays a SoundData by linear interpolation at sampleRate / 48000 x speed source
// frames per output frame; volume changes and stops ramp over kRampFrames, so that neither
// clicks. The sum, times the master volume, is clamped to -1..1.
class Mixer {
public:
    static constexpr uint32_t kOutputRate = 48000;
    static constexpr uint32_t kRampFrames = 64;

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // A new voice, or 0 when the sound or the options cannot play (no frames, a rate
    // outside 1..384000, channels other than 1 or 2, a speed that is not finite and above
    // 0, a volume or pan that is not finite).
    VoiceId Play(std::shared_ptr<const SoundData> sound, const PlayOptions& options);
    // A voice that plays a stream as its feeder fills it, on the same terms as Play; the
    // stream's own loop setting decides whether it starts again.
    VoiceId PlayStream(std::shared_ptr<Stream> stream, const PlayOptions& options);
    // Stopping or changing a voice that has ended does nothing.
    void Stop(VoiceId voice);
    void StopAll();
    void SetVoiceVolume(VoiceId voice, float volume);
    void SetMasterVolume(float volume);
    // Frees what the audio side has finished with; every control call does it too.
    void Collect();

    // Writes `frames` stereo frames (left, right) into `out`.
    void Mix(float* out, std::size_t frames);
    // Voices playing after the last block.
    std::size_t ActiveVoices() const { return activeCount.load(std::memory_order_relaxed); }

private:
    struct Node;
    // Lock-free pushes onto a stack that its one reader takes whole.
    static void Push(std::atomic<Node*>& stack, Node* node);
    void Send(Node* node);
    void TakeCommands();
    void Apply(Node* node);
    void Hand(Node* node);
    Node* FindVoice(VoiceId voice) const;
    // The new voice's node, or null when the format or the options cannot play.
    std::unique_ptr<Node> MakeVoice(uint32_t sampleRate, uint32_t channels, const PlayOptions& options);
    // Adds the voice's next frames into out; false once it has ended.
    bool MixVoice(Node& voice, float* out, std::size_t frames);
    bool MixStream(Node& voice, float* out, std::size_t frames);

    std::atomic<Node*> incoming{nullptr};
    std::atomic<Node*> finished{nullptr};
    std::atomic<uint64_t> nextVoice{1};
    std::atomic<std::size_t> activeCount{0};
    // Audio side only.
    Node* voices = nullptr;
    float master = 1.0f;
    float masterTarget = 1.0f;
    float masterStep = 0.0f;
};

}  // namespace vok::sound
