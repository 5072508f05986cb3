#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <system_error>
#include <thread>

#include "kestrum/memory.h"
#include "obj_lines.h"
#include "obj_loader.h"

namespace obj {
namespace {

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
}  // namespace obj

ObjRead LoadObjFile(Mesh& mesh, const std::string& path, unsigned workers, uint64_t parallelFrom) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return ObjRead::NotOpened;
    std::vector<char> buffer(obj::kBlockSize);
    obj::ObjReader reader(mesh);
    // A first pass counts the lines, so that the lists are allocated once at their size
    // and workers can share the second; a file that cannot be read twice (a pipe) is read
    // once, by this thread, the lists growing.
    if (file.tellg() == std::streampos(0)) {
        obj::LineCounter count;
        while (file) {
            file.read(buffer.data(), std::streamsize(buffer.size()));
            count.Block(buffer.data(), std::size_t(file.gcount()));
        }
        // A directory, or a file whose reading fails, opens but cannot be read.
        if (file.bad()) return ObjRead::NotOpened;
        count.Finish();
        if (workers > 1 && count.points.back().offset >= std::max<uint64_t>(parallelFrom, 1) &&
            obj::ReadInParallel(path, count, workers, mesh))
            return ObjRead::Workers;
        file.clear();
        file.seekg(0);
        if (!file) return ObjRead::NotOpened;
        reader.Reserve(count.vertices, count.faceLines);
    }
    obj::ForEachLine(file, buffer, obj::kWholeStream, [&](const char* begin, const char* end) { reader.Line(begin, end); });
    return ObjRead::OneThread;
}

bool Mesh::LoadObj(std::string path) {
    const unsigned cores = std::thread::hardware_concurrency();
    return LoadObjFile(*this, path, std::clamp(cores, 1u, 4u), kParallelBytes) != ObjRead::NotOpened;
}

void Mesh::ReadObj(std::istream& in) {
    std::vector<char> buffer(obj::kBlockSize);
    obj::ObjReader reader(*this);
    obj::ForEachLine(in, buffer, obj::kWholeStream, [&](const char* begin, const char* end) { reader.Line(begin, end); });
}
