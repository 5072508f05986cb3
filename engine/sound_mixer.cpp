#include "sound_mixer.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <utility>

namespace vok::sound {

namespace {

constexpr uint32_t kMaxRate = 384000;
// Source frames per output frame, in 32.32 fixed point: at most 2^16.
constexpr double kMaxStepRatio = 65536.0;
constexpr double kOne = 4294967296.0;

// The per-channel gains of `pan` (-1..1): cos and sin of a quarter turn across the field
// for a mono sound; for a stereo sound those times sqrt(2), at most 1, so that its centre
// keeps both channels whole.
void PanGains(float pan, uint32_t channels, float& left, float& right) {
    const double angle = (double(pan) + 1.0) * (3.14159265358979323846 / 4.0);
    double l = std::cos(angle);
    double r = std::sin(angle);
    if (channels == 2) {
        l = std::fmin(1.0, l * 1.4142135623730951);
        r = std::fmin(1.0, r * 1.4142135623730951);
    }
    left = float(std::fmax(0.0, l));
    right = float(std::fmax(0.0, r));
}

// One step of a linear ramp towards target; lands on it exactly.
inline void Ramp(float& value, float target, float step) {
    if (value == target) return;
    value += step;
    if ((step > 0.0f && value >= target) || (step < 0.0f && value <= target) || step == 0.0f) value = target;
}

float RampStep(float from, float to) { return (to - from) / float(Mixer::kRampFrames); }

}  // namespace

struct Mixer::Node {
    enum class Kind { Play, Stop, StopAll, Volume, Master };
    Kind kind = Kind::Play;
    VoiceId voice = 0;
    float value = 0.0f;
    Node* next = nullptr;  // in the incoming and finished stacks
    // A voice, for Kind::Play.
    std::shared_ptr<const SoundData> sound;
    std::shared_ptr<Stream> stream;  // instead of sound, for music
    Node* nextVoice = nullptr;
    bool loop = false;
    bool stopping = false;
    uint64_t position = 0;  // source frames, 32.32
    uint64_t step = 0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float volume = 0.0f;
    float volumeTarget = 0.0f;
    float volumeStep = 0.0f;

    // Adds to `out` the frame between source frames `a` and `b` (silence when null) at
    // `frac`, at the voice's volume and pan, and moves on a frame; false once a stopped voice
    // has faded out.
    bool AddFrame(float* out, const float* a, const float* b, bool stereo, float frac) {
        float left;
        float right;
        if (stereo) {
            left = a[0] + ((b ? b[0] : 0.0f) - a[0]) * frac;
            right = a[1] + ((b ? b[1] : 0.0f) - a[1]) * frac;
        } else {
            left = right = a[0] + ((b ? b[0] : 0.0f) - a[0]) * frac;
        }
        Ramp(volume, volumeTarget, volumeStep);
        out[0] += left * (volume * gainLeft);
        out[1] += right * (volume * gainRight);
        position += step;
        return !(stopping && volume == 0.0f);
    }
};

Mixer::Mixer() = default;

Mixer::~Mixer() {
    for (Node* list : {incoming.exchange(nullptr), finished.exchange(nullptr)}) {
        while (list != nullptr) delete std::exchange(list, list->next);
    }
    while (voices != nullptr) {
        Node* voice = std::exchange(voices, voices->nextVoice);
        if (voice->stream) voice->stream->Abandon();
        delete voice;
    }
}

std::unique_ptr<Mixer::Node> Mixer::MakeVoice(uint32_t sampleRate, uint32_t channels, const PlayOptions& options) {
    if ((channels != 1 && channels != 2) || sampleRate < 1 || sampleRate > kMaxRate) return nullptr;
    if (!std::isfinite(options.volume) || !std::isfinite(options.pan) || !std::isfinite(options.speed) ||
        !(options.speed > 0.0f))
        return nullptr;
    const double ratio = double(sampleRate) / double(kOutputRate) * double(options.speed);
    if (!(ratio * kOne >= 1.0) || ratio > kMaxStepRatio) return nullptr;

    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::Play;
    node->voice = nextVoice.fetch_add(1, std::memory_order_relaxed);
    node->step = uint64_t(std::llround(ratio * kOne));
    node->loop = options.loop;
    PanGains(std::fmin(1.0f, std::fmax(-1.0f, options.pan)), channels, node->gainLeft, node->gainRight);
    node->volume = node->volumeTarget = options.volume;
    return node;
}

VoiceId Mixer::Play(std::shared_ptr<const SoundData> sound, const PlayOptions& options) {
    Collect();
    if (!sound || sound->channels < 1 || sound->samples.size() < sound->channels ||
        sound->Frames() >= (std::size_t(1) << 31))
        return 0;
    std::unique_ptr<Node> node = MakeVoice(sound->sampleRate, sound->channels, options);
    if (!node) return 0;
    node->sound = std::move(sound);
    const VoiceId id = node->voice;
    Send(node.release());
    return id;
}

VoiceId Mixer::PlayStream(std::shared_ptr<Stream> stream, const PlayOptions& options) {
    Collect();
    if (!stream) return 0;
    std::unique_ptr<Node> node = MakeVoice(stream->SampleRate(), stream->Channels(), options);
    if (!node) {
        stream->Abandon();
        return 0;
    }
    node->stream = std::move(stream);
    const VoiceId id = node->voice;
    Send(node.release());
    return id;
}

void Mixer::Stop(VoiceId voice) {
    Collect();
    if (voice == 0) return;
    auto* node = new Node;
    node->kind = Node::Kind::Stop;
    node->voice = voice;
    Send(node);
}

void Mixer::StopAll() {
    Collect();
    auto* node = new Node;
    node->kind = Node::Kind::StopAll;
    Send(node);
}

void Mixer::SetVoiceVolume(VoiceId voice, float volume) {
    Collect();
    if (voice == 0 || !std::isfinite(volume)) return;
    auto* node = new Node;
    node->kind = Node::Kind::Volume;
    node->voice = voice;
    node->value = volume;
    Send(node);
}

void Mixer::SetMasterVolume(float volume) {
    Collect();
    if (!std::isfinite(volume)) return;
    auto* node = new Node;
    node->kind = Node::Kind::Master;
    node->value = volume;
    Send(node);
}

void Mixer::Collect() {
    Node* list = finished.exchange(nullptr, std::memory_order_acquire);
    while (list != nullptr) delete std::exchange(list, list->next);
}

void Mixer::Push(std::atomic<Node*>& stack, Node* node) {
    node->next = stack.load(std::memory_order_relaxed);
    while (!stack.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

void Mixer::Send(Node* node) { Push(incoming, node); }

void Mixer::Hand(Node* node) { Push(finished, node); }

void Mixer::TakeCommands() {
    // The stack holds the newest first: turn it round to apply in the order sent.
    Node* list = incoming.exchange(nullptr, std::memory_order_acquire);
    Node* ordered = nullptr;
    while (list != nullptr) {
        Node* node = std::exchange(list, list->next);
        node->next = ordered;
        ordered = node;
    }
    while (ordered != nullptr) Apply(std::exchange(ordered, ordered->next));
}

Mixer::Node* Mixer::FindVoice(VoiceId voice) const {
    for (Node* node = voices; node != nullptr; node = node->nextVoice)
        if (node->voice == voice) return node;
    return nullptr;
}

void Mixer::Apply(Node* node) {
    switch (node->kind) {
        case Node::Kind::Play: {
            // Appended, so that voices are summed in the order they were played.
            Node** end = &voices;
            while (*end != nullptr) end = &(*end)->nextVoice;
            node->nextVoice = nullptr;
            *end = node;
            return;
        }
        case Node::Kind::Stop:
            if (Node* voice = FindVoice(node->voice)) {
                voice->stopping = true;
                voice->volumeTarget = 0.0f;
                voice->volumeStep = RampStep(voice->volume, 0.0f);
            }
            break;
        case Node::Kind::StopAll:
            for (Node* voice = voices; voice != nullptr; voice = voice->nextVoice) {
                voice->stopping = true;
                voice->volumeTarget = 0.0f;
                voice->volumeStep = RampStep(voice->volume, 0.0f);
            }
            break;
        case Node::Kind::Volume:
            if (Node* voice = FindVoice(node->voice); voice != nullptr && !voice->stopping) {
                voice->volumeTarget = node->value;
                voice->volumeStep = RampStep(voice->volume, node->value);
            }
            break;
        case Node::Kind::Master:
            masterTarget = node->value;
            masterStep = RampStep(master, node->value);
            break;
    }
    Hand(node);
}

bool Mixer::MixVoice(Node& voice, float* out, std::size_t frames) {
    const SoundData& sound = *voice.sound;
    const float* samples = sound.samples.data();
    const uint64_t count = sound.Frames();
    const uint64_t end = count << 32;
    const bool stereo = sound.channels == 2;
    for (std::size_t k = 0; k < frames; ++k) {
        if (voice.position >= end) {
            if (!voice.loop) return false;
            voice.position %= end;
        }
        const uint64_t i = voice.position >> 32;
        const float frac = float(uint32_t(voice.position)) * (1.0f / 4294967296.0f);
        // The frame after the last is the first again for a loop, silence otherwise.
        const bool hasNext = i + 1 < count || voice.loop;
        const uint64_t j = i + 1 < count ? i + 1 : 0;
        const float* b = hasNext ? samples + j * sound.channels : nullptr;
        if (!voice.AddFrame(out + 2 * k, samples + i * sound.channels, b, stereo, frac)) return false;
    }
    return true;
}

bool Mixer::MixStream(Node& voice, float* out, std::size_t frames) {
    Stream& stream = *voice.stream;
    const bool stereo = stream.Channels() == 2;
    // The position counts from the ring's oldest frame, which is dropped once passed.
    for (std::size_t k = 0; k < frames; ++k) {
        // The end is marked after the last frame is in the ring: read it first.
        const bool ended = stream.Ended();
        std::size_t ready = stream.Ready();
        uint64_t i = voice.position >> 32;
        if (i > 0) {
            const uint64_t passed = std::min<uint64_t>(i, ready);
            stream.Consume(std::size_t(passed));
            ready -= std::size_t(passed);
            voice.position -= passed << 32;
            i -= passed;
        }
        if (i > 0 || ready == 0 || (ready == 1 && !ended)) {
            if (ended || voice.stopping) return false;
            // The feeder fell behind: silence until it catches up, at the same place.
            stream.CountUnderrun();
            return true;
        }
        const float frac = float(uint32_t(voice.position)) * (1.0f / 4294967296.0f);
        // After the last frame of a stream that has ended comes silence.
        const float* b = ready > 1 ? stream.Frame(1) : nullptr;
        if (!voice.AddFrame(out + 2 * k, stream.Frame(0), b, stereo, frac)) return false;
    }
    return true;
}

void Mixer::Mix(float* out, std::size_t frames) {
    TakeCommands();
    std::memset(out, 0, frames * 2 * sizeof(float));
    std::size_t active = 0;
    for (Node** link = &voices; *link != nullptr;) {
        Node* voice = *link;
        if (voice->stream ? MixStream(*voice, out, frames) : MixVoice(*voice, out, frames)) {
            link = &voice->nextVoice;
            ++active;
        } else {
            *link = voice->nextVoice;
            if (voice->stream) voice->stream->Abandon();
            Hand(voice);
        }
    }
    for (std::size_t k = 0; k < frames; ++k) {
        Ramp(master, masterTarget, masterStep);
        for (std::size_t c = 0; c < 2; ++c) {
            float v = out[2 * k + c] * master;
            if (v > 1.0f) v = 1.0f;
            else if (v < -1.0f) v = -1.0f;
            else if (v != v) v = 0.0f;
            out[2 * k + c] = v;
        }
    }
    activeCount.store(active, std::memory_order_relaxed);
}

}  // namespace vok::sound
