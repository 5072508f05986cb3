#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "image_input.h"
#include "kestrum/resource.h"

namespace vok::fuzzing {

// One archive fuzz input:
//   1 byte                 number of entries, taken mod 8
//   per entry              1 byte name length (mod 16), the name, size and offset (each
//                          4 bytes, little-endian)
//   the rest               the archive's file
// An input that ends inside the directory has only the entries before that point.
struct ArchiveInput {
    std::vector<std::pair<std::string, ArchiveEntry>> entries;
    std::string file;
};

inline uint32_t LittleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

inline ArchiveInput ParseArchiveInput(const uint8_t* data, std::size_t size) {
    ArchiveInput input;
    std::size_t at = 0;
    const int count = size > 0 ? data[at++] % 8 : 0;
    for (int i = 0; i < count && at < size; ++i) {
        const std::size_t length = data[at++] % 16;
        if (size - at < length + 8) break;
        std::string name(reinterpret_cast<const char*>(data + at), length);
        at += length;
        const ArchiveEntry entry{LittleEndian32(data + at), LittleEndian32(data + at + 4)};
        at += 8;
        input.entries.emplace_back(std::move(name), entry);
    }
    input.file.assign(reinterpret_cast<const char*>(data + at), size - at);
    return input;
}

inline std::string FormatArchiveInput(const ArchiveInput& input) {
    std::string out(1, char(input.entries.size()));
    for (const auto& [name, entry] : input.entries) {
        out += char(name.size());
        out += name;
        for (uint32_t value : {entry.size, entry.offset}) {
            for (int i = 0; i < 4; ++i) out += char(value >> (8 * i));
        }
    }
    return out + input.file;
}

// Reads every entry, and one name the directory lacks, through the loader and through a
// ResourceBuffer, and an entry's bytes from memory too: "" when everything held, else what
// broke.
inline std::string CheckArchiveInput(const uint8_t* data, std::size_t size,
                                     const KestrumDecodeLimits& limits = kestrumDecodeLimits) {
    const ArchiveInput input = ParseArchiveInput(data, size);
    AssetArchive archive;
    for (const auto& [name, entry] : input.entries) archive.directory.emplace(name, entry);
    archive.source = std::make_unique<std::istringstream>(input.file);
    ImageLoader_Sink loader(&KestrumDecodePng, &KestrumDecodeJpeg, limits);
    for (const auto& [name, entry] : archive.directory) {
        const std::size_t held = entry.offset < input.file.size() ? input.file.size() - entry.offset : 0;
        const std::size_t expected = std::min<std::size_t>(entry.size, held);
        std::string bytes;
        {
            ResourceBuffer buffer(*archive.source, entry.offset, entry.size);
            bytes.assign(buffer.memory.begin(), buffer.memory.end());
            const std::string want = held > 0 ? input.file.substr(entry.offset, expected) : std::string();
            if (bytes != want) return "buffer does not hold the entry's bytes";
        }
        Surface fromEntry = StaleSurface();
        const Status status = loader.ReadImage(fromEntry, name, &archive);
        std::string broken = CheckSurface(status, fromEntry, limits);
        if (!broken.empty()) return "entry: " + broken;
        // An entry that claims more than any image has fails, whatever its bytes hold.
        if (entry.size > limits.maxImageBytes) {
            if (status != Status::Failed) return "an entry claiming too many bytes was read";
            continue;
        }
        Surface fromMemory = StaleSurface();
        const Status memoryStatus =
            loader.ReadImageFromMemory(fromMemory, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (status != memoryStatus || fromEntry.pixels != fromMemory.pixels || fromEntry.width != fromMemory.width) {
            return "entry and memory differ";
        }
    }
    Surface missing = StaleSurface();
    const std::string absent = "\xFF no such entry";
    if (archive.directory.count(absent) == 0 &&
        (loader.ReadImage(missing, absent, &archive) != Status::Failed || !CheckSurface(Status::Failed, missing).empty())) {
        return "missing entry did not fail cleanly";
    }
    return "";
}

}  // namespace vok::fuzzing
