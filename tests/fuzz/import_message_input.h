#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "import_message.h"

namespace morvane::fuzzing {

// `bytes` fed to a reader in pieces of the sizes that `cuts` gives in turn (1 to 256).
inline bool FeedInPieces(ImportMessageReader& reader, const std::string& bytes, const uint8_t* cuts, std::size_t cutCount) {
    std::size_t at = 0;
    for (std::size_t n = 0; at < bytes.size(); ++n) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, cutCount == 0 ? 7 : cuts[n % cutCount] + 1u);
        if (!reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, piece)) return false;
        at += piece;
    }
    return true;
}

// Arbitrary bytes as the importer's answer: the reader never takes more triangles than the
// header announced, nor a reason longer than allowed, and a complete message ends it.
inline void ReadAsMessage(const uint8_t* data, std::size_t size) {
    std::vector<Tri> tris;
    ImportMessageReader reader(tris);
    const bool fed = reader.Feed(data, size);
    if (tris.size() > kMaxImportTriangles || reader.Reason().size() > kMaxImportReason) __builtin_trap();
    if (!fed && reader.Complete()) __builtin_trap();
    if (!reader.Complete() && reader.Error().empty()) __builtin_trap();
}

}  // namespace morvane::fuzzing
