#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kestrum/sound.h"

namespace vok::sound {

// The most samples (all channels) a sound in memory may hold: 512 MiB of floats, about 23
// minutes of 48 kHz stereo. Longer sounds play as music, decoded as they play.
constexpr std::size_t kMaxSoundSamples = std::size_t(1) << 27;

// Every allocation of the Vorbis decoder comes from an arena of this size: a hostile
// stream's sizes can then neither exhaust memory nor grow the stack (the decoder would
// otherwise use alloca).
constexpr int kVorbisArenaBytes = 8 << 20;
// What a Vorbis decoder error means, in a few words.
std::string VorbisErrorText(int error);

// The file's kind by its first bytes.
enum class SoundFormat { Unknown, Wav, OggVorbis };
SoundFormat DetectSoundFormat(const uint8_t* data, std::size_t size);

// Each fills `sound` from a whole file in memory, or returns false with `why` saying in a
// few words what is wrong (the caller adds the file's name and what to do). Samples come
// out finite: NaN and infinities in float files read as 0.
bool DecodeWav(const uint8_t* data, std::size_t size, Sound& sound, std::string& why);
bool DecodeVorbis(const uint8_t* data, std::size_t size, Sound& sound, std::string& why);

}  // namespace vok::sound
