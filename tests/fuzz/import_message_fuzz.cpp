// The viewer's reading of the model importer's answer under libFuzzer: the only part of a
// model import that runs in the viewer. Any bytes, as a hostile importer's answer, are
// refused or taken within the message's limits, and read the same whether they arrive
// whole or in pieces cut where the input says; a well-formed message built from the input
// comes back exactly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "import_message.h"
#include "import_message_input.h"

namespace morvane {
namespace {

// The same bytes fed whole and in pieces end the same way, with the same triangles.
void ReadWholeAndInPieces(const uint8_t* data, std::size_t size) {
    fuzzing::ReadAsMessage(data, size);
    std::vector<Tri> whole, pieces;
    ImportMessageReader wholeReader(whole), piecesReader(pieces);
    const bool wholeFed = wholeReader.Feed(data, size);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool piecesFed = fuzzing::FeedInPieces(piecesReader, bytes, data, std::min<std::size_t>(size, 16));
    if (wholeFed != piecesFed || wholeReader.Complete() != piecesReader.Complete() ||
        wholeReader.Reason() != piecesReader.Reason() || whole.size() != pieces.size())
        __builtin_trap();
    for (std::size_t t = 0; t < whole.size(); ++t)
        if (std::memcmp(&whole[t].points, &pieces[t].points, sizeof whole[t].points) != 0) __builtin_trap();
}

// A message written as the importer writes it, from the input's bytes: the first byte
// chooses a mesh (its whole triangles) or a refusal (its text); read back in pieces.
void RoundTrip(const uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const bool refusal = (data[0] & 1) != 0;
    const uint8_t* body = data + 1;
    const std::size_t bodySize = size - 1;
    std::string message;
    uint64_t triangles = 0;
    if (refusal) {
        message = ImportRefusal(std::string(reinterpret_cast<const char*>(body), bodySize));
    } else {
        triangles = bodySize / kImportTriangleBytes;
        AppendImportHeader(message, ImportMessageKind::Mesh, triangles);
        message.append(reinterpret_cast<const char*>(body), std::size_t(triangles) * kImportTriangleBytes);
    }
    std::vector<Tri> tris;
    ImportMessageReader reader(tris);
    if (!fuzzing::FeedInPieces(reader, message, body, std::min<std::size_t>(bodySize, 16)) || !reader.Complete() ||
        reader.IsRefusal() != refusal || tris.size() != triangles)
        __builtin_trap();
    if (refusal && reader.Reason().size() != std::min<std::size_t>(bodySize, kMaxImportReason)) __builtin_trap();
    for (std::size_t t = 0; t < tris.size(); ++t)
        for (int c = 0; c < 3; ++c) {
            const Vec3& p = tris[t].points[c];
            const uint8_t* expected = body + t * kImportTriangleBytes + 12 * std::size_t(c);
            if (std::memcmp(&p.x, expected, 4) != 0 || std::memcmp(&p.y, expected + 4, 4) != 0 ||
                std::memcmp(&p.z, expected + 8, 4) != 0 || p.w != 1.0f)
                __builtin_trap();
        }
}

}  // namespace
}  // namespace morvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    morvane::ReadWholeAndInPieces(data, size);
    morvane::RoundTrip(data, size);
    return 0;
}
