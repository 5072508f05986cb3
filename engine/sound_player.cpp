/*
 * Turns a sound or a music file into a voice on the mixer, and chooses the output that pulls
 * blocks from that mixer. Both play calls make sure an output runs before they ask the mixer for a
 * voice; a music voice's stream then goes to the feeder as well. When the wanted output fails, the
 * reason is reported and the "null" output takes its place, so that playing carries on silently.
 */
#include "sound_player.h"

#include <cmath>
#include <cstdlib>

#include "kestrum/errors.h"

namespace vok::sound {

Player::~Player() { Close(); }

void Player::StartOutput() {
    // Checking and starting under one lock keeps two threads that play at once from starting two
    // outputs. If no output started, the pointer stays null and the next play tries again.
    std::lock_guard<std::mutex> lock(outputLock);
    if (!output) output = StartAudioOutput(mixer);
}

VoiceId Player::Play(const Sound& sound, const PlayOptions& options) {
    StartOutput();
    auto data = std::make_shared<SoundData>();
    data->sampleRate = sound.sampleRate;
    data->channels = sound.channels;
    // Other channel counts leave the samples empty: the mixer refuses such a format and the caller
    // gets 0.
    if (sound.channels == 1 || sound.channels == 2) {
        data->samples.assign(sound.samples.begin(), sound.samples.begin() + long(sound.Frames() * sound.channels));
        for (float& sample : data->samples)
            if (!std::isfinite(sample)) sample = 0.0f;
    }
    return mixer.Play(std::move(data), options);
}

VoiceId Player::PlayMusic(const Music& music, const PlayOptions& options) {
    std::string why;
    std::unique_ptr<StreamDecoder> decoder = OpenMusicDecoder(music.path, why);
    if (!decoder) {
        ReportError(ErrorCode::SoundNotLoaded, "the music file \"" + music.path + "\" could not be played: " + why +
                                                   "; open it with OpenMusic and check that it is still there");
        return 0;
    }
    auto stream = std::make_shared<Stream>(std::move(decoder), options.loop);
    // A tenth of a second decoded here, so that the voice starts with frames to play.
    stream->Fill(std::size_t(stream->SampleRate() / 10 + 2));
    StartOutput();
    const VoiceId voice = mixer.PlayStream(stream, options);
    // The feeder becomes the ring's writer only here, after the Fill above has returned, so the
    // ring has one writer at a time. A refused voice's stream is not fed.
    if (voice != 0) feeder.Add(std::move(stream));
    return voice;
}

void Player::Close() {
    std::lock_guard<std::mutex> lock(outputLock);
    // Stop comes before the reset because the output's thread may call the mixer until Stop
    // returns. The reset also makes a second Close, such as the destructor's, do nothing.
    if (output) output->Stop();
    output.reset();
}

std::unique_ptr<AudioOutput> StartAudioOutput(Mixer& mixer) {
    const std::vector<AudioBackend>& backends = BuiltAudioBackends();
    auto start = [&](const AudioBackend& backend, const std::string& argument, std::string& why) {
        std::unique_ptr<AudioOutput> output = backend.make(argument);
        // An output that fails to start is destroyed on the way out, so one attempt leaves nothing
        // behind for the next.
        if (output && output->Start(mixer, why)) return output;
        if (why.empty()) why = "it could not start";
        return std::unique_ptr<AudioOutput>();
    };
    auto null = [&] {
        std::string ignored;
        for (const AudioBackend& backend : backends)
            if (backend.name == "null") return start(backend, "", ignored);
        return std::unique_ptr<AudioOutput>();
    };
    std::string names;
    for (const AudioBackend& backend : backends) names += (names.empty() ? "" : ", ") + backend.name;

    const char* chosen = std::getenv("KESTRUM_AUDIO");
    if (chosen != nullptr && *chosen != '\0') {
        const std::string text = chosen;
        // Only the first colon splits: "file:a:b.wav" gives the name "file" and the argument
        // "a:b.wav". Without a colon the whole text is the name.
        const std::size_t colon = text.find(':');
        const std::string name = text.substr(0, colon);
        const std::string argument = colon == std::string::npos ? "" : text.substr(colon + 1);
        for (const AudioBackend& backend : backends) {
            if (backend.name != name) continue;
            std::string why;
            if (auto output = start(backend, argument, why)) return output;
            ReportError(ErrorCode::SoundOutputFallback,
                        "the sound output \"" + text + "\" could not start (" + why + "); sounds play silently");
            return null();
        }
        ReportError(ErrorCode::SoundOutputFallback, "KESTRUM_AUDIO names no sound output of this build (\"" + text +
                                                        "\"; there are " + names + "); sounds play silently");
        return null();
    }
    std::string failures;
    for (const AudioBackend& backend : backends) {
        if (!backend.triedByDefault) continue;
        std::string why;
        if (auto output = start(backend, "", why)) {
            if (!failures.empty())
                ReportError(ErrorCode::SoundOutputFallback, "sound goes to \"" + backend.name + "\": " + failures);
            return output;
        }
        // Kept rather than reported at once, so that several failed outputs still make one report,
        // whichever way the loop ends.
        failures += (failures.empty() ? "" : "; ") + ("\"" + backend.name + "\" could not start (" + why + ")");
    }
    ReportError(ErrorCode::SoundOutputFallback,
                "no sound output could start" + (failures.empty() ? std::string() : " (" + failures + ")") +
                    "; sounds play silently (set KESTRUM_AUDIO to choose one)");
    return null();
}

}  // namespace vok::sound
