#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrum/types.h"

namespace vok {

/// @file
/// Sounds: samples made in code or loaded from a file, and how a voice plays them.

/// A sound in memory: `channels` interleaved channels of `sampleRate` frames a second, each
/// sample -1 to 1 (the mixer limits its sum, not each sample). A program may fill one itself.
struct Sound {
    uint32_t sampleRate = 48000;  ///< Frames a second (Hz): 1 to 384000 play.
    uint32_t channels = 1;        ///< 1 (mono) or 2 (stereo, left first).
    std::vector<float> samples;   ///< channels samples per frame, interleaved.
    /// The number of whole frames.
    std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

/// How a voice plays a sound.
struct PlayOptions {
    float volume = 1.0f;  ///< Gain on every sample: 0 is silent, 1 as recorded.
    /// -1 left, 0 centre, 1 right, by a constant-power law (a mono sound at centre is 3 dB
    /// down in each channel); a stereo sound is balanced, both channels whole at centre.
    float pan = 0.0f;
    bool loop = false;    ///< Start again at the end, until stopped.
    float speed = 1.0f;   ///< Playback rate: 2 is an octave up and half as long.
};

/// Reads a WAV file (PCM of 8, 16, 24 or 32 bits, or IEEE float; mono or stereo) or an Ogg
/// Vorbis file (mono or stereo) into `sound`, at the file's own rate. NotFound when no file
/// is at `path`, Failed for a damaged, unsupported or too long one (over 2^27 samples); after
/// a failure `sound` is empty and the reason has gone through ReportError (SoundNotLoaded).
Status LoadSound(const std::string& path, Sound& sound);

/// A long piece of music, played as a stream: its Ogg Vorbis file is read and decoded a
/// block at a time while it plays (on a thread of the engine's), so that a five-minute
/// track takes no more memory than a second or so of it. OpenMusic checks the file and
/// reads its format; each PlayMusic reads it again from its start.
struct Music {
    std::string path;         ///< The file, as given to OpenMusic; empty before.
    uint32_t sampleRate = 0;  ///< Frames a second (Hz).
    uint32_t channels = 0;    ///< 1 (mono) or 2 (stereo).
    uint64_t frames = 0;      ///< Its length in frames as the file states it; 0 when it states none.
};

/// Opens the Ogg Vorbis file at `path` (mono or stereo) as `music`. NotFound when no file is
/// at `path`, Failed for one that is not a playable Ogg Vorbis stream; after a failure
/// `music` is empty and the reason has gone through ReportError (SoundNotLoaded).
Status OpenMusic(const std::string& path, Music& music);

/// A playing voice, as PlaySound returns it; 0 is no voice (a sound that cannot play).
using VoiceId = uint64_t;

}  // namespace vok
