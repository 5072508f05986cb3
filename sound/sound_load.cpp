#include <filesystem>
#include <fstream>
#include <vector>

#include "kestrum/errors.h"
#include "sound_decode.h"

namespace vok {

namespace {

// A sound file longer than this is refused unread: no sound in memory comes from one.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(1) << 30;

Status Refuse(Status status, const std::string& path, const std::string& why) {
    ReportError(ErrorCode::SoundNotLoaded,
                "the sound file \"" + path + "\" could not be read: " + why +
                    (status == Status::NotFound ? "; check the path and the working directory"
                                                : "; save it as WAV (PCM or float) or Ogg Vorbis, mono or stereo"));
    return status;
}

}  // namespace

Status LoadSound(const std::string& path, Sound& sound) {
    sound = Sound{};
    // No file name holds a NUL byte; the system would cut the path there.
    if (path.find('\0') != std::string::npos) return Refuse(Status::NotFound, path, "no file has that name");
    const std::filesystem::path name = std::filesystem::u8path(path);
    // Only a regular file is opened: a FIFO would wait for a writer, a device might never end.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (status.type() == std::filesystem::file_type::not_found) return Refuse(Status::NotFound, path, "there is no such file");
    if (!std::filesystem::is_regular_file(status)) return Refuse(Status::Failed, path, "it is not a regular file");
    const std::uintmax_t length = std::filesystem::file_size(name, error);
    if (error || length > kMaxFileBytes) return Refuse(Status::Failed, path, "it is longer than 1 GiB (play it as music)");
    std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
    std::ifstream file(name, std::ios::binary);
    if (!file || !file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        return Refuse(Status::Failed, path, "reading it failed");

    std::string why;
    bool decoded = false;
    switch (sound::DetectSoundFormat(bytes.data(), bytes.size())) {
        case sound::SoundFormat::Wav: decoded = sound::DecodeWav(bytes.data(), bytes.size(), sound, why); break;
        case sound::SoundFormat::OggVorbis: decoded = sound::DecodeVorbis(bytes.data(), bytes.size(), sound, why); break;
        case sound::SoundFormat::Unknown: why = "it is neither WAV nor Ogg"; break;
    }
    if (!decoded) {
        sound = Sound{};
        return Refuse(Status::Failed, path, why);
    }
    return Status::Succeeded;
}

}  // namespace vok
