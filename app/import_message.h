#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry.h"

namespace morvane {

// What the model importer program sends back to the viewer on its standard output: a
// 16-byte header (the magic "MVIM", a 32-bit kind, a 64-bit count, in the machine's own
// byte order), then for a mesh `count` triangles of nine 32-bit floats (x, y, z of each
// corner) and four bytes of the face's colour (red, green, blue, alpha; white for a face
// without one), for a refusal `count` bytes of text saying why. Before that message any
// number of progress headers may come, each with no body and, as its count, the share of
// the import done in millionths (0 to kImportProgressWhole). Nothing follows. The viewer
// takes no byte on trust: a message that breaks any of these rules is refused whole.

// The most triangles a model may give: what the viewer can hold and draw within its
// memory, however many the file claims.
constexpr uint64_t kMaxImportTriangles = uint64_t(1) << 22;
// The longest refusal text.
constexpr uint64_t kMaxImportReason = 512;

// The importer's exit status when the library ran out of the memory it is allowed, and
// when it was not started as the viewer starts it. Status 0: its message was sent.
constexpr int kImporterOutOfMemory = 3;
constexpr int kImporterMisused = 2;

// Strokes: a mesh message whose records are the points and lines of a model without
// faces, a point as the triangle (a, a, a), a line as (a, b, b).
enum class ImportMessageKind : uint32_t { Mesh = 1, Refusal = 2, Progress = 3, Strokes = 4 };
constexpr uint64_t kImportProgressWhole = 1000000;

constexpr std::size_t kImportHeaderBytes = 16;
constexpr std::size_t kImportTriangleBytes = 9 * sizeof(float) + 4;

// The header of a message, appended to `bytes`.
void AppendImportHeader(std::string& bytes, ImportMessageKind kind, uint64_t count);
// A refusal message whole: header and text, the text cut to kMaxImportReason bytes.
std::string ImportRefusal(const std::string& reason);

// Reads a message as its bytes arrive, into triangles or a refusal text.
class ImportMessageReader {
public:
    // The triangles go to `tris`, which is cleared first and reserved once for the count
    // that the header gives, so that a model is held once, at its size.
    explicit ImportMessageReader(std::vector<Tri>& tris);

    // Takes the next bytes; false once the message is malformed (Error says how), and from
    // then on.
    bool Feed(const uint8_t* data, std::size_t size);
    // After the last byte: whether exactly one whole message arrived.
    bool Complete() const { return state == State::Done; }
    bool IsRefusal() const { return kind == ImportMessageKind::Refusal; }
    // A mesh message of points and lines (ImportMessageKind::Strokes).
    bool IsStrokes() const { return strokes; }
    // The share of the import done that the last progress header gave, 0 to 1; -1 before one.
    float Progress() const { return progress; }
    // The refusal's text, with control characters replaced by spaces.
    const std::string& Reason() const { return reason; }
    // Why the message was refused, once Feed has returned false or Complete is false.
    std::string Error() const;

private:
    enum class State { Header, Body, Done, Bad };
    bool TakeHeader();
    void TakeTriangle(const uint8_t* corners);

    std::vector<Tri>& tris;
    State state = State::Header;
    ImportMessageKind kind = ImportMessageKind::Mesh;
    uint64_t count = 0;
    // The bytes of a header or a triangle that arrived split between two reads.
    uint8_t partial[kImportTriangleBytes > kImportHeaderBytes ? kImportTriangleBytes : kImportHeaderBytes] = {};
    std::size_t partialSize = 0;
    std::string reason;
    std::string error;
    float progress = -1.0f;
    bool strokes = false;
};

}  // namespace morvane
