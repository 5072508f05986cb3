/*
 * Decodes an Ogg Vorbis file held in memory to interleaved floats through stb_vorbis. DecodeVorbis
 * opens the stream inside a fixed arena, checks its channels and rate, then pulls blocks until the
 * decoder gives no more. `sound` is written only after the last check, so a failure leaves it as
 * it was.
 */
#include <climits>
#include <cmath>
#include <memory>

#include "sound_decode.h"

extern "C" {
#define STB_VORBIS_HEADER_ONLY
#include KESTRUM_STB_VORBIS
}

namespace vok::sound {

namespace {

struct Closer {
    void operator()(stb_vorbis* v) const { stb_vorbis_close(v); }
};

}  // namespace

std::string VorbisErrorText(int error) {
    switch (error) {
        case VORBIS_unexpected_eof: return "it is cut short";
        case VORBIS_outofmem: return "its stream needs more decoder memory than a sound may take";
        case VORBIS_feature_not_supported: return "it uses a Vorbis feature the decoder lacks (floor type 0)";
        case VORBIS_too_many_channels: return "it has more channels than the decoder reads";
        default: return "it is not a readable Ogg Vorbis stream (decoder error " + std::to_string(error) + ")";
    }
}

bool DecodeVorbis(const uint8_t* data, std::size_t size, Sound& sound, std::string& why) {
    // The decoder takes the length as an int, so a larger size would not survive the cast below.
    if (size > std::size_t(INT_MAX)) {
        why = "it is longer than 2 GiB";
        return false;
    }
    // Declared before `stream` and so destroyed after it: the decoder's state lives in this
    // memory, and closing it still reads there.
    const auto arena = std::make_unique<char[]>(kVorbisArenaBytes);
    const stb_vorbis_alloc alloc{arena.get(), kVorbisArenaBytes};
    int error = 0;
    std::unique_ptr<stb_vorbis, Closer> stream(stb_vorbis_open_memory(data, int(size), &error, &alloc));
    if (!stream) {
        why = VorbisErrorText(error);
        return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(stream.get());
    if (info.channels != 1 && info.channels != 2) {
        why = "it has " + std::to_string(info.channels) + " channels (mono and stereo are read; mix it down)";
        return false;
    }
    if (info.sample_rate < 1 || info.sample_rate > 384000) {
        why = "its rate of " + std::to_string(info.sample_rate) + " Hz is outside 1 to 384000";
        return false;
    }
    // Decoded in blocks: the length a stream states may be missing or false.
    std::vector<float> samples;
    // The size counts floats over all channels: a call yields up to 4096 mono frames or 2048
    // stereo ones.
    float block[4096];
    while (true) {
        const int frames = stb_vorbis_get_samples_float_interleaved(stream.get(), info.channels, block, 4096);
        if (frames <= 0) break;
        const std::size_t count = std::size_t(frames) * std::size_t(info.channels);
        if (samples.size() + count > kMaxSoundSamples) {
            why = "it is longer than a sound in memory may be (play it as music)";
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) samples.push_back(std::isfinite(block[i]) ? block[i] : 0.0f);
    }
    const int ended = stb_vorbis_get_error(stream.get());
    // No more frames can mean the end or a failure, and the error tells which. A stream cut short
    // keeps what was decoded before the cut, unless that is nothing, which the next check refuses.
    if (ended != VORBIS__no_error && ended != VORBIS_unexpected_eof) {
        why = VorbisErrorText(ended);
        return false;
    }
    if (samples.empty()) {
        why = "it holds no samples";
        return false;
    }
    sound.sampleRate = info.sample_rate;
    sound.channels = uint32_t(info.channels);
    sound.samples = std::move(samples);
    return true;
}

}  // namespace vok::sound
