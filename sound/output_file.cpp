#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "paced_output.h"

namespace vok::sound {

namespace {

// Writes what the mixer makes, block by block as it would play, into a WAV file of 32-bit
// float stereo at 48 kHz; the sizes in its header are set when the output stops.
class FileOutput : public PacedOutput {
public:
    explicit FileOutput(std::string path) : path(std::move(path)) {}

protected:
    bool Open(std::string& why) override {
        if (path.empty()) {
            why = "file needs a path: file:PATH.wav";
            return false;
        }
        file.open(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
        if (!file) {
            why = "\"" + path + "\" cannot be written";
            return false;
        }
        WriteHeader(0);
        return bool(file);
    }
    void Consume(const float* frames, std::size_t count) override {
        file.write(reinterpret_cast<const char*>(frames), std::streamsize(count * 2 * sizeof(float)));
        dataBytes += count * 2 * sizeof(float);
    }
    void Close() override {
        file.seekp(0);
        WriteHeader(dataBytes);
        file.close();
    }

private:
    // The header of a float WAV file as readers expect it: an 18-byte format chunk (its
    // extension empty) and a fact chunk with the length in frames.
    void WriteHeader(uint64_t bytes) {
        // Past 4 GiB the sizes saturate, as players expect of a long recording.
        const uint32_t data = bytes > 0xFFFFFFFFu - 50 ? 0xFFFFFFFFu - 50 : uint32_t(bytes);
        uint8_t header[58];
        auto put = [&](std::size_t at, uint32_t value, int count) {
            for (int i = 0; i < count; ++i) header[at + std::size_t(i)] = uint8_t(value >> (8 * i));
        };
        std::memcpy(header, "RIFF", 4);
        put(4, 50 + data, 4);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        put(16, 18, 4);
        put(20, 3, 2);  // IEEE float
        put(22, 2, 2);
        put(24, Mixer::kOutputRate, 4);
        put(28, Mixer::kOutputRate * 8, 4);
        put(32, 8, 2);
        put(34, 32, 2);
        put(36, 0, 2);
        std::memcpy(header + 38, "fact", 4);
        put(42, 4, 4);
        put(46, data / 8, 4);
        std::memcpy(header + 50, "data", 4);
        put(54, data, 4);
        file.write(reinterpret_cast<const char*>(header), sizeof header);
    }

    std::string path;
    std::ofstream file;
    uint64_t dataBytes = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeFileOutput(const std::string& path) { return std::make_unique<FileOutput>(path); }
std::unique_ptr<AudioOutput> MakeNullOutput(const std::string&) { return std::make_unique<PacedOutput>(); }

}  // namespace vok::sound
