/*
 * Opens Ogg Vorbis files and decodes them piece by piece. Both entry points go through
 * VorbisStream::Open, which checks the path, the file and the stated format in turn: OpenMusic
 * keeps only the facts about the music and lets the decoder go, while OpenMusicDecoder hands an
 * open decoder to its caller. Reading, rewinding and asking for the length need an Open that
 * returned true.
 */
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "kestrum/errors.h"
#include "sound_decode.h"
#include "sound_stream.h"

extern "C" {
#define STB_VORBIS_HEADER_ONLY
#include KESTRUM_STB_VORBIS
}

namespace vok {

namespace sound {

namespace {

// A path holds wide characters on Windows, so the wide variant opens names that the narrow code
// page could not express.
std::FILE* OpenForReading(const std::filesystem::path& name) {
#ifdef _WIN32
    return _wfopen(name.c_str(), L"rb");
#else
    return std::fopen(name.c_str(), "rb");
#endif
}

// An Ogg Vorbis file decoded as it is read, its decoder's memory in an arena of its own.
class VorbisStream : public StreamDecoder {
public:
    // Closing the decoder also closes the file. This runs before the members are destroyed, so the
    // arena that holds the decoder's memory is still there.
    ~VorbisStream() override {
        if (decoder != nullptr) stb_vorbis_close(decoder);
    }

    // On failure, why holds the reason, and missing is true only when no file has that name. A
    // file turned down for its channels or rate already has a decoder, which the destructor
    // closes.
    bool Open(const std::string& path, std::string& why, bool& missing) {
        missing = false;
        // No file name holds a NUL byte; the system would cut the path there.
        if (path.find('\0') != std::string::npos) {
            missing = true;
            why = "no file has that name";
            return false;
        }
        const std::filesystem::path name = std::filesystem::u8path(path);
        // Only a regular file is opened: a FIFO would wait for a writer, a device might never end.
        std::error_code error;
        // The overload with an error code reports a missing file through its type instead of
        // throwing. Other failures give a type that is not a regular file and end at the next
        // test.
        const std::filesystem::file_status status = std::filesystem::status(name, error);
        if (status.type() == std::filesystem::file_type::not_found) {
            missing = true;
            why = "there is no such file";
            return false;
        }
        if (!std::filesystem::is_regular_file(status)) {
            why = "it is not a regular file";
            return false;
        }
        // The decoder keeps file offsets in 32 bits.
        const std::uintmax_t length = std::filesystem::file_size(name, error);
        if (error || length > std::uintmax_t(INT_MAX)) {
            why = "it is longer than 2 GiB";
            return false;
        }
        std::FILE* file = OpenForReading(name);
        if (file == nullptr) {
            why = "it cannot be opened";
            return false;
        }
        // The decoder takes its memory from this block instead of the heap, and reports a failure
        // if the block is too small for the file.
        arena = std::make_unique<char[]>(kVorbisArenaBytes);
        const stb_vorbis_alloc alloc{arena.get(), kVorbisArenaBytes};
        int failure = 0;
        decoder = stb_vorbis_open_file(file, 1, &failure, &alloc);  // closes the file, also on failure
        if (decoder == nullptr) {
            why = failure == VORBIS_missing_capture_pattern ? "it is not an Ogg Vorbis file" : VorbisErrorText(failure);
            return false;
        }
        const stb_vorbis_info info = stb_vorbis_get_info(decoder);
        if (info.channels != 1 && info.channels != 2) {
            why = "it has " + std::to_string(info.channels) + " channels (mono and stereo play; mix it down)";
            return false;
        }
        if (info.sample_rate < 1 || info.sample_rate > 384000) {
            why = "its rate of " + std::to_string(info.sample_rate) + " Hz is outside 1 to 384000";
            return false;
        }
        // Set once all the checks have passed, so both stay 0 after a failed Open.
        rate = info.sample_rate;
        channels = uint32_t(info.channels);
        return true;
    }

    // The length the file states, in frames; 0 when it states none.
    uint64_t StatedFrames() { return stb_vorbis_stream_length_in_samples(decoder); }

    uint32_t SampleRate() const override { return rate; }
    uint32_t Channels() const override { return channels; }

    // Writes interleaved samples, so out needs room for frames * channels floats. Returns the
    // frames decoded, with 0 at the end of the music.
    std::size_t Read(float* out, std::size_t frames) override {
        // The cap of 1048576 frames keeps the count within an int, also after doubling for stereo.
        // A larger request gets at most that many frames in one call.
        const int capped = int(std::min<std::size_t>(frames, 1 << 20));
        // The decoder takes the room in floats but answers in frames: for 512 stereo frames it is
        // passed 1024 and returns up to 512.
        const int got = stb_vorbis_get_samples_float_interleaved(decoder, int(channels), out, capped * int(channels));
        return got > 0 ? std::size_t(got) : 0;
    }

    bool Rewind() override { return stb_vorbis_seek_start(decoder) != 0; }

private:
    std::unique_ptr<char[]> arena;
    stb_vorbis* decoder = nullptr;
    uint32_t rate = 0;
    uint32_t channels = 0;
};

}  // namespace

// Returns null with the reason in why. This caller is not told whether the file was missing or
// unsuitable.
std::unique_ptr<StreamDecoder> OpenMusicDecoder(const std::string& path, std::string& why) {
    auto stream = std::make_unique<VorbisStream>();
    bool missing = false;
    if (!stream->Open(path, why, missing)) return nullptr;
    return stream;
}

}  // namespace sound

Status OpenMusic(const std::string& path, Music& music) {
    // Cleared first, so that a failed open does not leave the facts of an earlier file behind.
    music = Music{};
    // Lives only for this call: the file and the arena are released on return, whatever the
    // outcome.
    sound::VorbisStream stream;
    std::string why;
    bool missing = false;
    if (!stream.Open(path, why, missing)) {
        ReportError(ErrorCode::SoundNotLoaded,
                    "the music file \"" + path + "\" could not be opened: " + why +
                        (missing ? "; check the path and the working directory"
                                 : "; save it as Ogg Vorbis, mono or stereo"));
        return missing ? Status::NotFound : Status::Failed;
    }
    music.path = path;
    music.sampleRate = stream.SampleRate();
    music.channels = stream.Channels();
    music.frames = stream.StatedFrames();
    return Status::Succeeded;
}

}  // namespace vok
