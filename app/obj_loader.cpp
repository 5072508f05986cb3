#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <locale>
#include <sstream>

#include "geometry.h"

namespace {

// Whitespace of the C locale, which separates the items of a line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(const char*& cursor, const char* end) {
    while (cursor != end && IsBlank(*cursor)) ++cursor;
}

// Powers of ten that a float holds exactly.
const float kExactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Reads one number at `cursor` as `std::istream >> float` does in the C locale: blanks
// skipped, then the longest run of the form [+-] digits [. digits] [(e|E) [+-] digits]
// taken, and that text converted with correct rounding. Fails, as the stream does, when
// the text is no complete number or overflows; the cursor then stays past the text taken.
bool ReadFloat(const char*& cursor, const char* end, float& value) {
    SkipBlanks(cursor, end);
    const char* p = cursor;
    const char* const start = p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    int significant = 0;
    int scale = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    for (; p != end; ++p) {
        if (IsDigit(*p)) {
            sawDigit = true;
            if (sawPoint) --scale;
            if (mantissa != 0 || *p != '0') {
                // Beyond 19 digits the text goes to the general conversion below.
                if (significant < 19) mantissa = mantissa * 10 + uint64_t(*p - '0');
                ++significant;
            }
        } else if (*p == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    bool sawExponent = false;
    bool exponentDigits = false;
    int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E') && sawDigit) {
        sawExponent = true;
        ++p;
        bool exponentNegative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            exponentNegative = *p == '-';
            ++p;
        }
        for (; p != end && IsDigit(*p); ++p) {
            exponentDigits = true;
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        }
        if (exponentNegative) exponent = -exponent;
    }
    cursor = p;
    if (!sawDigit || (sawExponent && !exponentDigits)) return false;

    const int64_t power = exponent + scale;
    if (significant <= 19 && mantissa <= (uint64_t(1) << 24) && power >= -10 && power <= 10) {
        // Both operands are exact, so one rounding gives the correctly rounded value.
        float magnitude = float(mantissa);
        if (mantissa != 0) magnitude = power >= 0 ? magnitude * kExactPowersOfTen[power] : magnitude / kExactPowersOfTen[-power];
        value = negative ? -magnitude : magnitude;
        return true;
    }
    // from_chars rounds correctly too, but takes no leading plus.
    const char* first = *start == '+' ? start + 1 : start;
    float converted = 0.0f;
    const auto [last, error] = std::from_chars(first, p, converted);
    if (error == std::errc() && last == p) {
        value = converted;
        return true;
    }
    if (error != std::errc::result_out_of_range) return false;
    // Out of range: overflow fails, and underflow gives what the stream gives.
    std::istringstream stream(std::string(start, p));
    stream.imbue(std::locale::classic());
    return bool(stream >> value);
}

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

// Reads OBJ lines into a mesh; the vertex list lives as long as the reader.
class ObjReader {
public:
    explicit ObjReader(Mesh& target) : mesh(target) {}

    // Room for `vertexLines` vertices and `faceLines` more triangles: counts of lines
    // that begin with v and f, so at least what the lines give.
    void Reserve(std::size_t vertexLines, std::size_t faceLines) {
        vertices.reserve(vertexLines);
        mesh.tris.reserve(mesh.tris.size() + faceLines);
    }

    // One line, without its line feed.
    void Line(const char* p, const char* end) {
        if (p != end && end[-1] == '\r') --end;
        if (p == end) return;
        if (*p == 'v') {
            // Texture, normal and parameter-space lines are not vertices.
            if (end - p > 1 && (p[1] == 't' || p[1] == 'n' || p[1] == 'p')) return;
            Vertex(p + 1, end);
        } else if (*p == 'f') {
            Face(p + 1, end);
        }
    }

private:
    // "v x y z": a coordinate that is missing or does not parse stays 0, and reading stops there.
    void Vertex(const char* p, const char* end) {
        Vec3 vertex;
        float* coordinates[3] = {&vertex.x, &vertex.y, &vertex.z};
        for (float* coordinate : coordinates) {
            float number = 0.0f;
            if (!ReadFloat(p, end, number)) break;
            *coordinate = number;
        }
        vertices.push_back(vertex);
    }

    // "f a b c": the first three corners; a face with a corner that is no vertex is skipped.
    void Face(const char* p, const char* end) {
        std::size_t corners[3];
        for (std::size_t& corner : corners) {
            SkipBlanks(p, end);
            const char* token = p;
            // Plain vertex numbers take the short way.
            uint64_t number = 0;
            while (p != end && IsDigit(*p) && p - token < 18) number = number * 10 + uint64_t(*p++ - '0');
            if (p != token && (p == end || IsBlank(*p)) && number >= 1 && number <= vertices.size()) {
                corner = std::size_t(number - 1);
                continue;
            }
            while (p != end && !IsBlank(*p)) ++p;
            if (token == p || !ResolveCorner(token, p, vertices.size(), corner)) return;
        }
        Tri& tri = mesh.tris.emplace_back();
        for (int i = 0; i < 3; ++i) tri.points[i] = vertices[corners[i]];
    }

    Mesh& mesh;
    std::vector<Vec3> vertices;
};

// Hands every line of `in` to `onLine`, read in blocks through `buffer`; a line longer
// than the buffer grows it.
template <typename OnLine>
void ForEachLine(std::istream& in, std::vector<char>& buffer, OnLine&& onLine) {
    std::size_t kept = 0;
    for (;;) {
        if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
        in.read(buffer.data() + kept, std::streamsize(buffer.size() - kept));
        const std::size_t got = std::size_t(in.gcount());
        const char* lineStart = buffer.data();
        const char* scan = buffer.data() + kept;
        const char* const end = scan + got;
        while (const void* found = std::memchr(scan, '\n', std::size_t(end - scan))) {
            const char* feed = static_cast<const char*>(found);
            onLine(lineStart, feed);
            lineStart = scan = feed + 1;
        }
        kept = std::size_t(end - lineStart);
        if (!in) {
            // The last line may have no line feed.
            if (kept != 0) onLine(lineStart, end);
            return;
        }
        std::memmove(buffer.data(), lineStart, kept);
    }
}

const std::size_t kBlockSize = 64 * 1024;

// Adds the lines of a block that begin with v and with f; `previous` carries the last
// character of the block before.
void CountLineStarts(char& previous, const char* block, std::size_t size, std::size_t& vertexLines,
                     std::size_t& faceLines) {
    if (size == 0) return;
    const char* const end = block + size;
    const char* start = block;
    if (previous != '\n') {
        const void* feed = std::memchr(block, '\n', size);
        start = feed ? static_cast<const char*>(feed) + 1 : end;
    }
    while (start != end) {
        vertexLines += *start == 'v';
        faceLines += *start == 'f';
        const void* feed = std::memchr(start, '\n', std::size_t(end - start));
        if (feed == nullptr) break;
        start = static_cast<const char*>(feed) + 1;
    }
    previous = end[-1];
}

}  // namespace

bool Mesh::LoadObj(std::string path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return false;
    std::vector<char> buffer(kBlockSize);
    ObjReader reader(*this);
    // A first pass counts the lines, so that the lists are allocated once at their size;
    // a file that cannot be read twice (a pipe) is read once, the lists growing.
    if (file.tellg() == std::streampos(0)) {
        std::size_t vertexLines = 0;
        std::size_t faceLines = 0;
        char previous = '\n';
        while (file) {
            file.read(buffer.data(), std::streamsize(buffer.size()));
            CountLineStarts(previous, buffer.data(), std::size_t(file.gcount()), vertexLines, faceLines);
        }
        // A directory, or a file whose reading fails, opens but cannot be read.
        if (file.bad()) return false;
        file.clear();
        file.seekg(0);
        if (!file) return false;
        reader.Reserve(vertexLines, faceLines);
    }
    ForEachLine(file, buffer, [&](const char* begin, const char* end) { reader.Line(begin, end); });
    return true;
}

void Mesh::ReadObj(std::istream& in) {
    std::vector<char> buffer(kBlockSize);
    ObjReader reader(*this);
    ForEachLine(in, buffer, [&](const char* begin, const char* end) { reader.Line(begin, end); });
}
