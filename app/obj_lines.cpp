#include "obj_lines.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "kestrum/memory.h"
#include "obj_numbers.h"

namespace morvane::obj {
namespace {

// The vertex number before the first slash of a face corner ("7", "7/2/5", "7//5"),
// resolved against the `count` vertices read so far: negative numbers count back from
// the last one. Returns false for text that is no number, 0, or a vertex not read yet.
bool ResolveCorner(const char* first, const char* last, std::size_t count, std::size_t& index) {
    if (first != last && *first == '+') ++first;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || (end != last && *end != '/')) return false;
    if (number > 0 && uint64_t(number) <= count) {
        index = std::size_t(number - 1);
        return true;
    }
    if (number < 0 && uint64_t(-(number + 1)) < count) {
        index = count - std::size_t(-(number + 1)) - 1;
        return true;
    }
    return false;
}

}  // namespace

bool IsPassedOver(const char* p, const char* end) {
    const char* word = p;
    SkipBlanks(word, end);
    if (word == end || *p == '#') return true;
    while (word != end && !IsBlank(*word)) ++word;
    const std::string_view first(p, std::size_t(word - p));
    for (const char* known : {"vt", "vn", "vp", "o", "g", "s", "mtllib", "usemtl"})
        if (first == known) return true;
    return false;
}

bool ParseVertex(const char* p, const char* end, Vec3& vertex) {
    vertex = Vec3{};
    float* coordinates[3] = {&vertex.x, &vertex.y, &vertex.z};
    for (float* coordinate : coordinates) {
        const char* const start = p;
        float number = 0.0f;
        if (!ReadFloat(p, end, number)) {
            // Fewer than three coordinates is no fault: the others stay 0.
            p = start;
            SkipBlanks(p, end);
            return p == end;
        }
        *coordinate = number;
    }
    return true;
}

bool ParseFace(const char* p, const char* end, std::size_t count, std::size_t (&corners)[3]) {
    for (int i = 0; i < 3; ++i) {
        // The third corner ends where its number does, and what follows it is ignored, as
        // formatted extraction of three integers leaves it; the first two end at a blank.
        const bool last = i == 2;
        SkipBlanks(p, end);
        const char* token = p;
        // Plain vertex numbers take the short way.
        uint64_t number = 0;
        while (p != end && IsDigit(*p) && p - token < 18) number = number * 10 + uint64_t(*p++ - '0');
        const bool ended = p == end || IsBlank(*p) || (last && !IsDigit(*p));
        if (p != token && ended && number >= 1 && number <= count) {
            corners[i] = std::size_t(number - 1);
            continue;
        }
        p = token;
        if (last) {
            if (p != end && (*p == '+' || *p == '-')) ++p;
            while (p != end && IsDigit(*p)) ++p;
        } else {
            while (p != end && !IsBlank(*p)) ++p;
        }
        if (token == p || !ResolveCorner(token, p, count, corners[i])) return false;
    }
    return true;
}

void ObjReader::Reserve(std::size_t vertexLines, std::size_t faceLines) {
    vertices.reserve(vertexLines);
    vok::PreferLargePages(vertices.data(), vertexLines * sizeof(Vec3));
    const std::size_t kept = mesh.tris.size();
    mesh.tris.reserve(kept + faceLines);
    vok::PreferLargePages(mesh.tris.data() + kept, faceLines * sizeof(Tri));
}

void ObjReader::Line(const char* p, const char* end) {
    TrimLine(p, end);
    switch (KindOf(p, std::size_t(end - p))) {
    case LineKind::Vertex:
        skipped.lines += !ParseVertex(p + 1, end, vertices.emplace_back());
        break;
    case LineKind::Face: {
        std::size_t corners[3];
        if (!ParseFace(p + 1, end, vertices.size(), corners)) {
            ++skipped.faces;
            break;
        }
        Tri& tri = mesh.tris.emplace_back();
        for (int i = 0; i < 3; ++i) tri.points[i] = vertices[corners[i]];
        break;
    }
    case LineKind::Other:
        skipped.lines += !IsPassedOver(p, end);
        break;
    }
}

}  // namespace morvane::obj
