/*
 * Decodes a RIFF WAVE file held in memory to interleaved floats. DecodeWav walks the chunks: the
 * format chunk goes through ReadFormat, which accepts only layouts that Sample can convert, and
 * the first data chunk ends the walk, each of its samples passing through Sample. Chunks of other
 * kinds are skipped. The format must come before the data, and `sound` is written only once the
 * data chunk has passed its checks.
 */
#include <cmath>
#include <cstring>

#include "sound_decode.h"

namespace vok::sound {

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift: as a plain int, a top byte of 128 or more
// would be shifted into the sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;

// The format chunk's fields. Once ReadFormat has returned true, `tag` is kPcm or kFloat, even for
// an extensible file, and `blockAlign` lies between 1 and 16.
struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

// The caller has made sure that `size` bytes are there to read. The byte rate at offset 8 is
// passed over unchecked. On failure `format` may be partly filled.
bool ReadFormat(const uint8_t* chunk, uint32_t size, Format& format, std::string& why) {
    if (size < 16) {
        why = "its format chunk is too short";
        return false;
    }
    format.tag = Le16(chunk);
    format.channels = Le16(chunk + 2);
    format.sampleRate = Le32(chunk + 4);
    format.blockAlign = Le16(chunk + 12);
    format.bits = Le16(chunk + 14);
    // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format.
    if (format.tag == kExtensible) {
        // The sub-format is 16 bytes long and starts at offset 24, hence 40.
        if (size < 40) {
            why = "its extensible format chunk is too short";
            return false;
        }
        format.tag = Le16(chunk + 24);
    }
    const bool pcm = format.tag == kPcm && (format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32);
    const bool ieee = format.tag == kFloat && (format.bits == 32 || format.bits == 64);
    if (!pcm && !ieee) {
        why = "its samples are " + std::to_string(format.bits) + "-bit of format " + std::to_string(format.tag) +
              " (PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or 64 bits are read)";
        return false;
    }
    if (format.channels != 1 && format.channels != 2) {
        why = "it has " + std::to_string(format.channels) + " channels (mono and stereo are read)";
        return false;
    }
    if (format.sampleRate < 1 || format.sampleRate > 384000) {
        why = "its rate of " + std::to_string(format.sampleRate) + " Hz is outside 1 to 384000";
        return false;
    }
    // DecodeWav divides by the block size and steps by the sample size, so the two must agree and
    // not be zero: 24-bit stereo needs 2 * 3 = 6.
    if (format.blockAlign != format.channels * (format.bits / 8)) {
        why = "its block size does not match its channels and sample size";
        return false;
    }
    return true;
}

// Converts the one sample at `p`, which needs no alignment. Integer samples are divided by half
// their range, so the lowest value gives exactly -1.
float Sample(const uint8_t* p, const Format& format) {
    if (format.tag == kFloat) {
        double value;
        if (format.bits == 32) {
            float f;
            std::memcpy(&f, p, 4);  // files are little-endian, as every target is
            value = f;
        } else {
            std::memcpy(&value, p, 8);
        }
        // A double beyond a float's range would become an infinity here.
        const float sample = float(value);
        return std::isfinite(sample) ? sample : 0.0f;
    }
    switch (format.bits) {
        // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives 127/128.
        case 8: return float(int(p[0]) - 128) * (1.0f / 128.0f);
        case 16: return float(int16_t(Le16(p))) * (1.0f / 32768.0f);
        // The three bytes go to the top of the word, so that the shift back down carries the sign:
        // FF FF FF becomes FFFFFF00, then -1.
        case 24: return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) * (1.0f / 8388608.0f);
        default: return float(double(int32_t(Le32(p))) * (1.0 / 2147483648.0));
    }
}

}  // namespace

SoundFormat DetectSoundFormat(const uint8_t* data, std::size_t size) {
    // The length that RIFF states in bytes 4 to 7 is not looked at; DecodeWav goes by `size`
    // alone.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) return SoundFormat::Wav;
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return SoundFormat::OggVorbis;
    return SoundFormat::Unknown;
}

bool DecodeWav(const uint8_t* data, std::size_t size, Sound& sound, std::string& why) {
    if (DetectSoundFormat(data, size) != SoundFormat::Wav) {
        why = "it is not a RIFF WAVE file";
        return false;
    }
    Format format;
    bool haveFormat = false;
    std::size_t at = 12;
    while (true) {
        // `at` never passes `size`, so the subtraction cannot wrap: the header check ensures 12
        // bytes, and each skip is held to what is left.
        if (size - at < 8) {
            why = haveFormat ? "it has no data chunk" : "it has no format chunk";
            return false;
        }
        const uint8_t* chunk = data + at + 8;
        const uint32_t length = Le32(data + at + 4);
        const std::size_t left = size - at - 8;
        if (std::memcmp(data + at, "fmt ", 4) == 0) {
            if (length > left) {
                why = "it is cut short inside its format chunk";
                return false;
            }
            if (!ReadFormat(chunk, length, format, why)) return false;
            haveFormat = true;
        } else if (std::memcmp(data + at, "data", 4) == 0) {
            if (!haveFormat) {
                why = "its data chunk comes before its format chunk";
                return false;
            }
            if (length > left) {
                why = "it is cut short: its data chunk claims " + std::to_string(length) + " bytes and " +
                      std::to_string(left) + " are there";
                return false;
            }
            // A partial frame at the end is dropped: 10 bytes of 16-bit stereo make 2 frames.
            const std::size_t frames = length / format.blockAlign;
            if (frames == 0) {
                why = "it holds no samples";
                return false;
            }
            // The product cannot overflow: a frame takes at least one byte per channel, so it is
            // at most `length`.
            if (frames * format.channels > kMaxSoundSamples) {
                why = "it is longer than a sound in memory may be (play it as music)";
                return false;
            }
            sound.sampleRate = format.sampleRate;
            sound.channels = format.channels;
            sound.samples.resize(frames * format.channels);
            const std::size_t width = format.bits / 8;
            for (std::size_t i = 0; i < sound.samples.size(); ++i) sound.samples[i] = Sample(chunk + i * width, format);
            return true;
        }
        // Chunks are padded to an even length.
        const std::size_t skip = std::size_t(length) + (length & 1);
        if (skip > left) {
            why = "it is cut short inside a chunk";
            return false;
        }
        // Steps over the chunk's header and padded body: a 5-byte chunk at 12 puts the next at 12
        // + 8 + 6 = 26.
        at += 8 + skip;
    }
}

}  // namespace vok::sound
