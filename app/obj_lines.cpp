/*
 * Turns single lines of OBJ text into vertices, triangles, points and segments. ObjReader::Line
 * sorts a line by kind; vertex and face lines go to parsers that keep no state, which the workers
 * of ParallelReader call too. The reader holds the vertices and the current material, so lines
 * must come in file order: a corner resolves only against vertices already read, and a face takes
 * the material set before it.
 */
#include "obj_lines.h"

#include <charconv>
#include <fstream>
#include <sstream>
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
    // from_chars accepts a minus sign but no plus, so "+3" would be refused without this step.
    if (first != last && *first == '+') ++first;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // A number beyond 64 bits sets error; "7/2/5" stops at the slash and passes, "7x" does not.
    if (error != std::errc() || (end != last && *end != '/')) return false;
    if (number > 0 && uint64_t(number) <= count) {
        index = std::size_t(number - 1);
        return true;
    }
    // Adding 1 before negating keeps the lowest 64-bit value from overflowing. With 5 vertices, -1
    // gives 0 and index 4, -5 gives 4 and index 0, and -6 gives 5, which is not below the count.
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

bool ParseVertex(const char* p, const char* end, Vec3& vertex, vok::Rgba* colour, bool* coloured) {
    vertex = Vec3{};
    if (coloured != nullptr) *coloured = false;
    float* coordinates[3] = {&vertex.x, &vertex.y, &vertex.z};
    for (float* coordinate : coordinates) {
        const char* const start = p;
        float number = 0.0f;
        if (!ReadFloat(p, end, number)) {
            // Fewer than three coordinates is no fault: the others stay 0.
            p = start;
            // With only blanks left the line just ended early: "1 2" gives z 0 and true, while "1
            // x 3" gives false with y and z 0.
            SkipBlanks(p, end);
            return p == end;
        }
        *coordinate = number;
    }
    if (colour != nullptr && ParseColour(p, end, *colour) && coloured != nullptr) *coloured = true;
    return true;
}

bool ParseColour(const char* p, const char* end, vok::Rgba& colour) {
    // Collected apart so that `colour` stays untouched when a later number is missing.
    uint8_t channels[3];
    for (uint8_t& channel : channels) {
        float number = 0.0f;
        if (!ReadFloat(p, end, number)) return false;
        // Written so that NaN reads as 0.
        if (!(number > 0.0f)) number = 0.0f;
        if (number > 1.0f) number = 1.0f;
        // The clamp keeps this within 0 to 255, and the added half makes truncation round: 0.5
        // gives 127.5 + 0.5 = 128, and 1 gives 255.5, so 255.
        channel = uint8_t(vok::TruncateToInt(number * 255.0f + 0.5f));
    }
    colour = vok::Rgba(channels[0], channels[1], channels[2], 255);
    return true;
}

namespace {

// The rest of a line after its first word, without the blanks around it.
std::string Argument(const char* p, const char* end) {
    while (p != end && !IsBlank(*p)) ++p;
    SkipBlanks(p, end);
    while (p != end && IsBlank(end[-1])) --end;
    return std::string(p, end);
}

std::string_view FirstWord(const char* p, const char* end) {
    const char* word = p;
    while (word != end && !IsBlank(*word)) ++word;
    return std::string_view(p, std::size_t(word - p));
}

}  // namespace

std::map<std::string, vok::Rgba> ParseMaterials(const std::string& text) {
    std::map<std::string, vok::Rgba> materials;
    std::istringstream in(text);
    std::string line, name;
    bool named = false;
    while (std::getline(in, line)) {
        const char* p = line.data();
        const char* end = p + line.size();
        TrimLine(p, end);
        SkipBlanks(p, end);
        const std::string_view word = FirstWord(p, end);
        if (word == "newmtl") {
            name = Argument(p, end);
            named = true;
            // emplace keeps an entry already there, so a repeated name holds its colour until
            // another Kd replaces it; a material without Kd stays white.
            materials.emplace(name, vok::Rgba(255, 255, 255, 255));
        } else if (word == "Kd" && named) {
            ParseColour(p + 2, end, materials[name]);
        }
    }
    return materials;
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
        // The loop above stops after 18 digits, which cannot overflow 64 bits. A longer number in
        // the last corner stops before a digit, so it has not ended and goes the long way instead
        // of being cut short.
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
        // An empty token means that the line has fewer than three corners.
        if (token == p || !ResolveCorner(token, p, count, corners[i])) return false;
    }
    return true;
}

void ObjReader::Reserve(std::size_t vertexLines, std::size_t faceLines) {
    vertices.reserve(vertexLines);
    vok::PreferLargePages(vertices.data(), vertexLines * sizeof(Vec3));
    // The mesh may already hold triangles, so the room is added to those. Addresses are taken
    // after reserve, which can move the list.
    const std::size_t kept = mesh.tris.size();
    mesh.tris.reserve(kept + faceLines);
    vok::PreferLargePages(mesh.tris.data() + kept, faceLines * sizeof(Tri));
}

void ObjReader::Line(const char* p, const char* end) {
    TrimLine(p, end);
    switch (KindOf(p, std::size_t(end - p))) {
    case LineKind::Vertex: {
        const vok::Rgba white(255, 255, 255, 255);
        vok::Rgba colour = white;
        bool coloured = false;
        // The vertex stays even when its text does not parse: dropping it would shift the numbers
        // of those after it.
        Vec3& vertex = vertices.emplace_back();
        skipped.lines += !ParseVertex(p + 1, end, vertex, &colour, &coloured);
        // The first coloured vertex gives those before it white.
        if (coloured && vertexColours.size() < vertices.size() - 1) vertexColours.assign(vertices.size() - 1, white);
        // Keeps the list parallel to `vertices`: if the third vertex is the first coloured one,
        // two whites go in above and its own colour here.
        if (coloured || !vertexColours.empty()) vertexColours.push_back(colour);
        break;
    }
    case LineKind::Face: Face(p, end); break;
    case LineKind::Other:
        // Statement goes first because IsPassedOver also knows usemtl and mtllib and would pass
        // over them without effect.
        if (!Statement(p, end)) skipped.lines += !IsPassedOver(p, end);
        break;
    }
}

void ObjReader::Face(const char* p, const char* end) {
    std::size_t at[3];
    if (!ParseFace(p + 1, end, vertices.size(), at)) {
        ++skipped.faces;
        return;
    }
    Tri& tri = mesh.tris.emplace_back();
    for (int i = 0; i < 3; ++i) tri.points[i] = vertices[at[i]];
    tri.colour = material;
    if (vertexColours.empty()) return;
    // A flat face takes the mean of its corners' colours.
    int sum[3] = {0, 0, 0};
    // The sums are int because three channels can reach 765. The division below drops the
    // remainder: 255, 128 and 0 give 383 / 3 = 127.
    for (std::size_t i : at) {
        sum[0] += vertexColours[i].r;
        sum[1] += vertexColours[i].g;
        sum[2] += vertexColours[i].b;
    }
    tri.colour = Tinted(material, vok::Rgba(uint8_t(sum[0] / 3), uint8_t(sum[1] / 3), uint8_t(sum[2] / 3), 255));
}

bool ObjReader::Corners(const char* p, const char* end, std::vector<std::size_t>& found) const {
    // The caller's list is reused between statements; after a false return it holds just the
    // corners before the bad one.
    found.clear();
    for (;;) {
        SkipBlanks(p, end);
        if (p == end) return true;
        const char* token = p;
        while (p != end && !IsBlank(*p)) ++p;
        std::size_t index = 0;
        if (!ResolveCorner(token, p, vertices.size(), index)) return false;
        found.push_back(index);
    }
}

bool ObjReader::Statement(const char* p, const char* end) {
    const std::string_view word = FirstWord(p, end);
    if (word == "p" || word == "l") {
        // Corners are all resolved before anything is added, so a bad one leaves the mesh
        // unchanged. The result is still true, since Line would otherwise count the line a second
        // time.
        if (!Corners(p + 1, end, corners) || corners.empty() || (word == "l" && corners.size() < 2)) {
            ++skipped.lines;
            return true;
        }
        if (word == "p") {
            for (std::size_t i : corners) mesh.points.push_back(vertices[i]);
        } else {
            // "l 1 2 3" gives two segments, 1 to 2 and 2 to 3.
            for (std::size_t i = 1; i < corners.size(); ++i)
                mesh.lines.push_back(Segment{{vertices[corners[i - 1]], vertices[corners[i]]}});
        }
        return true;
    }
    if (word == "usemtl") {
        const auto found = materials.find(Argument(p, end));
        // The colour is copied, so a library read later has no effect on it until the next usemtl.
        material = found == materials.end() ? vok::Rgba(255, 255, 255, 255) : found->second;
        return true;
    }
    if (word == "mtllib") {
        ReadLibraries(p, end);
        return true;
    }
    return false;
}

void ObjReader::ReadLibraries(const char* p, const char* end) {
    if (!librariesRead) return;
    std::istringstream names(Argument(p, end));
    std::string name;
    // A library that cannot be read leaves its materials white, as unnamed ones are.
    while (names >> name) {
        std::ifstream in(libraryFolder + name, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        // `material` here hides the member of that name, which stays as it is. A name found in
        // several libraries takes the colour of the last one read.
        for (const auto& [material, colour] : ParseMaterials(text.str())) materials[material] = colour;
    }
}

}  // namespace morvane::obj
