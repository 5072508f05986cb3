#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "geometry.h"
#include "obj_file.h"
#include "obj_loader.h"

// The OBJ reader's lines: what kind each is, how vertex and face lines read, and the
// reader that turns them into a mesh in file order.

namespace morvane::obj {

// The size of the blocks in which files are read.
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr uint64_t kWholeStream = ~uint64_t(0);

// What a line is, from its first two characters.
enum class LineKind { Vertex, Face, Other };

// True for the second letter of texture, normal and parameter-space lines, which are not
// vertices.
inline bool IsOtherVertexKind(char second) { return second == 't' || second == 'n' || second == 'p'; }

// `size` excludes the line feed.
inline LineKind KindOf(const char* p, std::size_t size) {
    if (size == 0) return LineKind::Other;
    if (*p == 'v') return size > 1 && IsOtherVertexKind(p[1]) ? LineKind::Other : LineKind::Vertex;
    return *p == 'f' ? LineKind::Face : LineKind::Other;
}

// Drops the carriage return of a CRLF line end.
inline void TrimLine(const char* p, const char*& end) {
    if (p != end && end[-1] == '\r') --end;
}

// True for a line of no kind that the reader reads but that it knowingly passes over: an
// empty or blank line, a comment, texture, normal and parameter-space vertices, and the
// statements that name objects, groups, smoothing groups and materials.
bool IsPassedOver(const char* p, const char* end);

// "v x y z" after its v, into `vertex`: a coordinate that is missing or does not parse
// stays 0, and reading stops there. False when text stood where a coordinate should be.
// Three more numbers, "v x y z r g b", are the vertex's colour, each 0 to 1: into
// `colour` when given (`coloured` then says whether they were there), else ignored.
bool ParseVertex(const char* p, const char* end, Vec3& vertex, vok::Rgba* colour = nullptr,
                 bool* coloured = nullptr);

// Three numbers 0 to 1 (red, green, blue) as a colour, each clamped and rounded; false,
// with `colour` unchanged, unless all three are there.
bool ParseColour(const char* p, const char* end, vok::Rgba& colour);

// The diffuse colours ("Kd") of the materials ("newmtl") of a material library's text.
std::map<std::string, vok::Rgba> ParseMaterials(const std::string& text);

// "f a b c" after its f: the first three corners, resolved against the `count` vertices
// read so far. False for a face with a corner that is no vertex; it is skipped.
bool ParseFace(const char* p, const char* end, std::size_t count, std::size_t (&corners)[3]);

// Reads OBJ lines into a mesh in order; the vertex list lives as long as the reader.
class ObjReader {
public:
    // `folder`, ending in a separator or empty, is where material libraries are looked
    // for; without one, none are read.
    explicit ObjReader(Mesh& target, std::string folder = {}, bool readLibraries = false)
        : mesh(target), libraryFolder(std::move(folder)), librariesRead(readLibraries) {}

    // Room for `vertexLines` vertices and `faceLines` more triangles: counts of lines
    // that begin with v and f, so at least what the lines give.
    void Reserve(std::size_t vertexLines, std::size_t faceLines);

    // One line, without its line feed.
    void Line(const char* p, const char* end);

    const ObjSkipped& Skipped() const { return skipped; }

private:
    // Points, lines, materials and their libraries; false for any other line.
    bool Statement(const char* p, const char* end);
    void Face(const char* p, const char* end);
    // "p a b ..." and "l a b ...": the vertices they name, false if one is no vertex.
    bool Corners(const char* p, const char* end, std::vector<std::size_t>& corners) const;
    void ReadLibraries(const char* p, const char* end);

    Mesh& mesh;
    std::vector<Vec3> vertices;
    // Empty until a vertex has a colour; then one per vertex, white for those without.
    std::vector<vok::Rgba> vertexColours;
    std::string libraryFolder;
    bool librariesRead;
    std::map<std::string, vok::Rgba> materials;
    vok::Rgba material{255, 255, 255, 255};
    std::vector<std::size_t> corners;
    ObjSkipped skipped;
};

// True for a line that only the one-thread reader reads in full: points, lines and
// material statements, all of which start with one of these letters.
inline bool IsOneThreadStatement(char first) { return first == 'p' || first == 'l' || first == 'u' || first == 'm'; }

// Reads a stream as ForEachLine's `read` wants it.
class StreamRead {
public:
    explicit StreamRead(std::istream& source) : in(source) {}
    ReadStatus operator()(char* data, std::size_t size, std::size_t& got) {
        in.read(data, std::streamsize(size));
        got = std::size_t(in.gcount());
        if (got != 0) return ReadStatus::Data;
        return in.bad() ? ReadStatus::Failed : ReadStatus::End;
    }

private:
    std::istream& in;
};

// Hands every line of the next `limit` bytes (or of all) to `onLine`, read in blocks
// through `buffer` by `read(data, size, got)`, which returns a ReadStatus; a line longer
// than the buffer grows it. Returns End when all was read, else how reading ended.
template <typename Read, typename OnLine>
ReadStatus ForEachLine(Read&& read, std::vector<char>& buffer, uint64_t limit, OnLine&& onLine) {
    std::size_t kept = 0;
    for (;;) {
        if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
        const uint64_t room = std::min<uint64_t>(buffer.size() - kept, limit);
        std::size_t got = 0;
        const ReadStatus status = room == 0 ? ReadStatus::End : read(buffer.data() + kept, std::size_t(room), got);
        limit -= got;
        const char* lineStart = buffer.data();
        const char* scan = buffer.data() + kept;
        const char* const end = scan + got;
        while (const void* found = std::memchr(scan, '\n', std::size_t(end - scan))) {
            const char* feed = static_cast<const char*>(found);
            onLine(lineStart, feed);
            lineStart = scan = feed + 1;
        }
        kept = std::size_t(end - lineStart);
        if (status != ReadStatus::Data || limit == 0) {
            if (status == ReadStatus::Stopped) return status;
            // The last line may have no line feed.
            if (kept != 0) onLine(lineStart, end);
            return status == ReadStatus::Data ? ReadStatus::End : status;
        }
        std::memmove(buffer.data(), lineStart, kept);
    }
}

}  // namespace morvane::obj
