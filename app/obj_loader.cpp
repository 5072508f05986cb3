#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <locale>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>

#include "obj_loader.h"
#include "kestrum/memory.h"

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

// "v x y z" after its v: a coordinate that is missing or does not parse stays 0, and
// reading stops there.
Vec3 ParseVertex(const char* p, const char* end) {
    Vec3 vertex;
    float* coordinates[3] = {&vertex.x, &vertex.y, &vertex.z};
    for (float* coordinate : coordinates) {
        float number = 0.0f;
        if (!ReadFloat(p, end, number)) break;
        *coordinate = number;
    }
    return vertex;
}

// "f a b c" after its f: the first three corners, resolved against the `count` vertices
// read so far. False for a face with a corner that is no vertex; it is skipped.
bool ParseFace(const char* p, const char* end, std::size_t count, std::size_t (&corners)[3]) {
    for (std::size_t& corner : corners) {
        SkipBlanks(p, end);
        const char* token = p;
        // Plain vertex numbers take the short way.
        uint64_t number = 0;
        while (p != end && IsDigit(*p) && p - token < 18) number = number * 10 + uint64_t(*p++ - '0');
        if (p != token && (p == end || IsBlank(*p)) && number >= 1 && number <= count) {
            corner = std::size_t(number - 1);
            continue;
        }
        while (p != end && !IsBlank(*p)) ++p;
        if (token == p || !ResolveCorner(token, p, count, corner)) return false;
    }
    return true;
}

bool IsOtherVertexKind(char second) { return second == 't' || second == 'n' || second == 'p'; }

// What a line is, from its first two characters; `size` excludes the line feed.
enum class LineKind { Vertex, Face, Other };

LineKind KindOf(const char* p, std::size_t size) {
    if (size == 0) return LineKind::Other;
    // Texture, normal and parameter-space lines are not vertices.
    if (*p == 'v') return size > 1 && IsOtherVertexKind(p[1]) ? LineKind::Other : LineKind::Vertex;
    return *p == 'f' ? LineKind::Face : LineKind::Other;
}

// Drops the carriage return of a CRLF line end.
void TrimLine(const char* p, const char*& end) {
    if (p != end && end[-1] == '\r') --end;
}

// Reads OBJ lines into a mesh in order; the vertex list lives as long as the reader.
class ObjReader {
public:
    explicit ObjReader(Mesh& target) : mesh(target) {}

    // Room for `vertexLines` vertices and `faceLines` more triangles: counts of lines
    // that begin with v and f, so at least what the lines give.
    void Reserve(std::size_t vertexLines, std::size_t faceLines) {
        vertices.reserve(vertexLines);
        vok::PreferLargePages(vertices.data(), vertexLines * sizeof(Vec3));
        const std::size_t kept = mesh.tris.size();
        mesh.tris.reserve(kept + faceLines);
        vok::PreferLargePages(mesh.tris.data() + kept, faceLines * sizeof(Tri));
    }

    // One line, without its line feed.
    void Line(const char* p, const char* end) {
        TrimLine(p, end);
        switch (KindOf(p, std::size_t(end - p))) {
        case LineKind::Vertex:
            vertices.push_back(ParseVertex(p + 1, end));
            break;
        case LineKind::Face: {
            std::size_t corners[3];
            if (!ParseFace(p + 1, end, vertices.size(), corners)) break;
            Tri& tri = mesh.tris.emplace_back();
            for (int i = 0; i < 3; ++i) tri.points[i] = vertices[corners[i]];
            break;
        }
        case LineKind::Other:
            break;
        }
    }

private:
    Mesh& mesh;
    std::vector<Vec3> vertices;
};

// Hands every line of the next `limit` bytes of `in` (or of all of it) to `onLine`,
// read in blocks through `buffer`; a line longer than the buffer grows it. False if
// reading failed rather than ended.
template <typename OnLine>
bool ForEachLine(std::istream& in, std::vector<char>& buffer, uint64_t limit, OnLine&& onLine) {
    std::size_t kept = 0;
    for (;;) {
        if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
        const uint64_t room = std::min<uint64_t>(buffer.size() - kept, limit);
        in.read(buffer.data() + kept, std::streamsize(room));
        const std::size_t got = std::size_t(in.gcount());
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
        if (!in || limit == 0) {
            // The last line may have no line feed.
            if (kept != 0) onLine(lineStart, end);
            return !in.bad();
        }
        std::memmove(buffer.data(), lineStart, kept);
    }
}

const std::size_t kBlockSize = 64 * 1024;
const uint64_t kWholeStream = ~uint64_t(0);

// A line start in the file, with the vertices and face lines before it.
struct LinePoint {
    uint64_t offset;
    std::size_t vertices;
    std::size_t faceLines;
};

// The first pass over a file: counts its vertices and face lines, and notes a line
// start in every block, where a worker of the second pass can begin.
class LineCounter {
public:
    void Block(const char* block, std::size_t size) {
        if (size == 0) return;
        const char* const end = block + size;
        if (pendingV) {
            // The block before ended in a line's v; its next character says what it is.
            vertices += !IsOtherVertexKind(*block);
            pendingV = false;
        }
        const char* start = block;
        if (previous != '\n') {
            const void* feed = std::memchr(block, '\n', size);
            start = feed ? static_cast<const char*>(feed) + 1 : end;
        }
        if (start != end) points.push_back({offset + uint64_t(start - block), vertices, faceLines});
        while (start != end) {
            if (*start == 'v') {
                if (start + 1 == end) {
                    pendingV = true;
                } else {
                    vertices += !IsOtherVertexKind(start[1]);
                }
            } else {
                faceLines += *start == 'f';
            }
            const void* feed = std::memchr(start, '\n', std::size_t(end - start));
            if (feed == nullptr) break;
            start = static_cast<const char*>(feed) + 1;
        }
        previous = end[-1];
        offset += size;
    }

    // After the last block: the end of the file as the last point.
    void Finish() {
        vertices += pendingV;
        pendingV = false;
        points.push_back({offset, vertices, faceLines});
    }

    std::vector<LinePoint> points;
    std::size_t vertices = 0;
    std::size_t faceLines = 0;

private:
    uint64_t offset = 0;
    char previous = '\n';
    bool pendingV = false;
};

// Runs work(0) ... work(count - 1), the first on this thread and the rest on threads of
// their own, or on this one too when no thread can be started.
template <typename Work>
void RunWorkers(unsigned count, Work&& work) {
    std::vector<std::thread> threads;
    threads.reserve(count - 1);
    for (unsigned i = 1; i < count; ++i) {
        try {
            threads.emplace_back(std::ref(work), i);
        } catch (const std::system_error&) {
            work(i);
        }
    }
    work(0u);
    for (std::thread& thread : threads) thread.join();
}

// Reads a file with several workers and the same result as ObjReader: the workers first
// read the vertices, each those of one stretch of the file, into their places in one
// list; then the faces, each writing its triangles from the place that the face lines
// before its stretch give. Stretches whose faces were not all kept then move down to close
// the gaps. Returns false, with the mesh as it was, if the file does not match the first
// pass (it changed, or reading failed), or if a worker could not finish.
bool ReadInParallel(const std::string& path, const LineCounter& count, unsigned workers, Mesh& mesh) {
    const std::vector<LinePoint>& points = count.points;
    const std::size_t vertexTotal = count.vertices;
    const std::size_t faceTotal = count.faceLines;
    const std::size_t kept = mesh.tris.size();
    // Stretch i of a phase runs from bounds[i] to bounds[i + 1], both points: the first
    // point at which the phase's count reaches i / workers of its total.
    auto bounds = [&](auto countOf, const LinePoint* first, const LinePoint* last, std::size_t total) {
        std::vector<const LinePoint*> result{first};
        for (unsigned i = 1; i < workers; ++i) {
            result.push_back(std::max(first, std::partition_point(first, last, [&](const LinePoint& point) {
                                          return countOf(point) * workers < total * i;
                                      })));
        }
        result.push_back(last);
        return result;
    };
    const LinePoint* const begin = points.data();
    const LinePoint* const end = points.data() + points.size() - 1;
    // Vertices end at the first point that has them all before it; faces begin at the last
    // point that has none before it.
    const LinePoint* const afterVertices =
        std::partition_point(begin, end, [&](const LinePoint& p) { return p.vertices < vertexTotal; });
    const LinePoint* const beforeFaces =
        std::partition_point(begin, end, [](const LinePoint& p) { return p.faceLines == 0; }) - 1;
    const auto vertexBounds =
        bounds([](const LinePoint& p) { return p.vertices; }, begin, afterVertices, vertexTotal);
    const auto faceBounds = bounds([](const LinePoint& p) { return p.faceLines; }, beforeFaces, end, faceTotal);

    std::vector<Vec3> vertices;
    vertices.reserve(vertexTotal);
    vok::PreferLargePages(vertices.data(), vertexTotal * sizeof(Vec3));
    vertices.resize(vertexTotal);
    mesh.tris.reserve(kept + faceTotal);
    vok::PreferLargePages(mesh.tris.data() + kept, faceTotal * sizeof(Tri));
    mesh.tris.resize(kept + faceTotal);

    std::atomic<bool> failed{false};
    std::vector<std::size_t> facesKept(workers, 0);
    // Reads the lines of one stretch; false if it cannot.
    auto readStretch = [&](const LinePoint& from, const LinePoint& to, auto&& onLine) {
        if (to.offset == from.offset) return true;
        std::ifstream file(path, std::ios::binary);
        if (!file.seekg(std::streamoff(from.offset))) return false;
        std::vector<char> buffer(kBlockSize);
        return ForEachLine(file, buffer, to.offset - from.offset, [&](const char* p, const char* e) {
                   TrimLine(p, e);
                   onLine(KindOf(p, std::size_t(e - p)), p, e);
               });
    };
    RunWorkers(workers, [&](unsigned i) {
        try {
            const LinePoint& from = *vertexBounds[i];
            const LinePoint& to = *vertexBounds[i + 1];
            std::size_t next = from.vertices;
            const bool read = readStretch(from, to, [&](LineKind kind, const char* p, const char* e) {
                if (kind != LineKind::Vertex) return;
                if (next < to.vertices) vertices[next] = ParseVertex(p + 1, e);
                ++next;
            });
            if (!read || next != to.vertices) failed = true;
        } catch (...) {
            failed = true;
        }
    });
    if (!failed) {
        RunWorkers(workers, [&](unsigned i) {
            try {
                const LinePoint& from = *faceBounds[i];
                const LinePoint& to = *faceBounds[i + 1];
                std::size_t vertexCount = from.vertices;
                std::size_t faceLine = from.faceLines;
                Tri* const first = mesh.tris.data() + kept + from.faceLines;
                std::size_t written = 0;
                const bool read = readStretch(from, to, [&](LineKind kind, const char* p, const char* e) {
                    if (kind == LineKind::Vertex) {
                        ++vertexCount;
                    } else if (kind == LineKind::Face && faceLine++ < to.faceLines) {
                        std::size_t corners[3];
                        if (!ParseFace(p + 1, e, std::min(vertexCount, vertexTotal), corners)) return;
                        Tri& tri = first[written++];
                        for (int c = 0; c < 3; ++c) tri.points[c] = vertices[corners[c]];
                    }
                });
                if (!read || faceLine != to.faceLines || vertexCount != to.vertices) failed = true;
                facesKept[i] = written;
            } catch (...) {
                failed = true;
            }
        });
    }
    if (failed) {
        mesh.tris.resize(kept);
        return false;
    }
    std::size_t size = kept;
    for (unsigned i = 0; i < workers; ++i) {
        Tri* const from = mesh.tris.data() + kept + faceBounds[i]->faceLines;
        std::copy(from, from + facesKept[i], mesh.tris.data() + size);
        size += facesKept[i];
    }
    mesh.tris.resize(size);
    return true;
}

}  // namespace

ObjRead LoadObjFile(Mesh& mesh, const std::string& path, unsigned workers, uint64_t parallelFrom) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return ObjRead::NotOpened;
    std::vector<char> buffer(kBlockSize);
    ObjReader reader(mesh);
    // A first pass counts the lines, so that the lists are allocated once at their size
    // and workers can share the second; a file that cannot be read twice (a pipe) is read
    // once, by this thread, the lists growing.
    if (file.tellg() == std::streampos(0)) {
        LineCounter count;
        while (file) {
            file.read(buffer.data(), std::streamsize(buffer.size()));
            count.Block(buffer.data(), std::size_t(file.gcount()));
        }
        // A directory, or a file whose reading fails, opens but cannot be read.
        if (file.bad()) return ObjRead::NotOpened;
        count.Finish();
        if (workers > 1 && count.points.back().offset >= std::max<uint64_t>(parallelFrom, 1) &&
            ReadInParallel(path, count, workers, mesh))
            return ObjRead::Workers;
        file.clear();
        file.seekg(0);
        if (!file) return ObjRead::NotOpened;
        reader.Reserve(count.vertices, count.faceLines);
    }
    ForEachLine(file, buffer, kWholeStream, [&](const char* begin, const char* end) { reader.Line(begin, end); });
    return ObjRead::OneThread;
}

bool Mesh::LoadObj(std::string path) {
    const unsigned cores = std::thread::hardware_concurrency();
    return LoadObjFile(*this, path, std::clamp(cores, 1u, 4u), kParallelBytes) != ObjRead::NotOpened;
}

void Mesh::ReadObj(std::istream& in) {
    std::vector<char> buffer(kBlockSize);
    ObjReader reader(*this);
    ForEachLine(in, buffer, kWholeStream, [&](const char* begin, const char* end) { reader.Line(begin, end); });
}
