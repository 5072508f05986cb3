#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "kestrum/memory.h"
#include "obj_file.h"
#include "obj_lines.h"
#include "obj_loader.h"

namespace morvane {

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
                oneThreadLines += IsOneThreadStatement(*start);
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
    // Lines that may be points, lines or material statements, which only the one-thread
    // reader reads.
    std::size_t oneThreadLines = 0;

private:
    uint64_t offset = 0;
    char previous = '\n';
    bool pendingV = false;
};

// The room made for every face line, or left by the list's growth, beyond what was kept
// goes back: a file of faces that are not kept leaves no large, empty mesh.
void TrimToKept(Mesh& mesh) {
    if (mesh.tris.capacity() > mesh.tris.size()) mesh.tris.shrink_to_fit();
}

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

// Stretch i of `workers` runs from result[i] to result[i + 1], both points of [first,
// last]: the first point at which `measure`, counted from `first`, reaches i / workers of
// its total at `last`.
template <typename Measure>
std::vector<const LinePoint*> Stretches(const LinePoint* first, const LinePoint* last, unsigned workers,
                                        Measure measure) {
    const uint64_t base = measure(*first);
    const uint64_t total = measure(*last) - base;
    std::vector<const LinePoint*> result{first};
    for (unsigned i = 1; i < workers; ++i) {
        result.push_back(std::partition_point(
            first, last, [&](const LinePoint& point) { return (measure(point) - base) * workers < total * i; }));
    }
    result.push_back(last);
    return result;
}

// Face lines per round of the workers' second phase: the triangles of one round, held
// until they join the mesh, take at most about 16 MiB, whatever the file.
constexpr std::size_t kRoundFaceLines = (std::size_t(16) << 20) / sizeof(Tri);

enum class Shared { Read, Failed, Stopped };

// Reads a file with several workers and the same result as ObjReader. First the workers
// read the vertices, each those of one stretch of the file, into their places in one list.
// Then the faces, in rounds of a bounded number of face lines: the first worker of a round
// writes the triangles of its stretch onto the end of the mesh, the others into lists of
// their own, which join the mesh in order after the round. The mesh has room for every
// face line, as the one-thread reader gives it, but only the faces kept touch it.
class ParallelReader {
public:
    ParallelReader(const std::string& path, const LineCounter& count, unsigned workers, const StopQuery& stop,
                   LoadProgress* progress);

    // Appends the faces to the mesh. Failed, with the mesh as it was, if the file does not
    // match the first pass (it changed, or reading failed) or a worker could not finish;
    // Stopped, with the mesh as it was, if a stop was asked for.
    Shared Read(Mesh& mesh, ObjSkipped& skipped);

private:
    // Hands each line of the stretch from `from` to `to` to onLine(offset, kind, line,
    // end); true when all were read.
    template <typename OnLine>
    bool ReadStretch(const LinePoint& from, const LinePoint& to, OnLine&& onLine);
    void ReadVertices();
    // The faces of the lines from `first` to `last` onto the end of the mesh.
    void ReadRound(const LinePoint* first, const LinePoint* last, Mesh& mesh);
    // A file with vertex colours is left to the one-thread reader, as a failed read is.
    Shared Outcome() const { return stopped ? Shared::Stopped : failed || coloured ? Shared::Failed : Shared::Read; }

    const std::string& path;
    const LineCounter& count;
    const unsigned workers;
    const StopQuery& stop;
    const LinePoint* const begin;
    const LinePoint* const end;
    // The first point that has all vertices before it. The vertex phase reads every line
    // before it and counts those it does not understand; the face phase counts those from
    // there on.
    const LinePoint* const afterVertices;
    std::vector<Vec3> vertices;
    // Lists of the round's triangles for the workers after the first.
    std::vector<std::vector<Tri>> pieces;
    std::vector<std::size_t> unreadLines;
    std::atomic<bool> failed{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> coloured{false};
    // The second half of the progress: bytes read by every worker of both phases, of
    // what the two phases read.
    LoadProgress* const progress;
    std::atomic<uint64_t> bytesRead{0};
    uint64_t bytesToRead = 0;
};

ParallelReader::ParallelReader(const std::string& path, const LineCounter& count, unsigned workers,
                               const StopQuery& stop, LoadProgress* progress)
    : path(path),
      count(count),
      workers(workers),
      stop(stop),
      begin(count.points.data()),
      end(count.points.data() + count.points.size() - 1),
      afterVertices(std::partition_point(begin, end,
                                         [&](const LinePoint& p) { return p.vertices < count.vertices; })),
      pieces(workers),
      unreadLines(workers, 0),
      progress(progress) {}

template <typename OnLine>
bool ParallelReader::ReadStretch(const LinePoint& from, const LinePoint& to, OnLine&& onLine) {
    if (to.offset == from.offset) return true;
    ObjFile file;
    if (!file.Open(path) || !file.Seek(from.offset)) return false;
    std::vector<char> buffer(kBlockSize);
    uint64_t offset = from.offset;
    const ReadStatus status = ForEachLine(
        [&](char* data, std::size_t size, std::size_t& got) {
            const ReadStatus status = file.Read(data, size, got, stop);
            const uint64_t done = bytesRead.fetch_add(got, std::memory_order_relaxed) + got;
            if (progress != nullptr && bytesToRead != 0)
                progress->fraction.store(0.5f + 0.5f * std::min(1.0f, float(double(done) / double(bytesToRead))),
                                         std::memory_order_relaxed);
            return status;
        },
        buffer,
        to.offset - from.offset, [&](const char* p, const char* e) {
            const uint64_t at = offset;
            offset += uint64_t(e - p) + 1;
            TrimLine(p, e);
            onLine(at, KindOf(p, std::size_t(e - p)), p, e);
        });
    if (status == ReadStatus::Stopped) stopped = true;
    return status == ReadStatus::End;
}

void ParallelReader::ReadVertices() {
    vertices.reserve(count.vertices);
    vok::PreferLargePages(vertices.data(), count.vertices * sizeof(Vec3));
    vertices.resize(count.vertices);
    const std::vector<const LinePoint*> stretches =
        Stretches(begin, afterVertices, workers, [](const LinePoint& p) { return p.vertices; });
    RunWorkers(workers, [&](unsigned i) {
        try {
            const LinePoint& from = *stretches[i];
            const LinePoint& to = *stretches[i + 1];
            std::size_t next = from.vertices;
            std::size_t& unread = unreadLines[i];
            const bool read = ReadStretch(from, to, [&](uint64_t, LineKind kind, const char* p, const char* e) {
                if (kind == LineKind::Other) {
                    unread += !IsPassedOver(p, e);
                } else if (kind == LineKind::Vertex) {
                    if (next < to.vertices) {
                        vok::Rgba colour;
                        bool hasColour = false;
                        unread += !ParseVertex(p + 1, e, vertices[next], &colour, &hasColour);
                        if (hasColour) coloured = true;
                    }
                    ++next;
                }
            });
            if (!read || next != to.vertices) failed = true;
        } catch (...) {
            failed = true;
        }
    });
}

void ParallelReader::ReadRound(const LinePoint* first, const LinePoint* last, Mesh& mesh) {
    const std::vector<const LinePoint*> stretches =
        Stretches(first, last, workers, [](const LinePoint& p) { return p.faceLines; });
    const uint64_t countedBefore = afterVertices->offset;
    RunWorkers(workers, [&](unsigned i) {
        try {
            const LinePoint& from = *stretches[i];
            const LinePoint& to = *stretches[i + 1];
            std::vector<Tri>& piece = i == 0 ? mesh.tris : pieces[i];
            if (i != 0) piece.clear();
            std::size_t vertexCount = from.vertices;
            std::size_t faceLine = from.faceLines;
            std::size_t& unread = unreadLines[i];
            const bool read = ReadStretch(from, to, [&](uint64_t at, LineKind kind, const char* p, const char* e) {
                if (kind == LineKind::Other) {
                    if (at >= countedBefore) unread += !IsPassedOver(p, e);
                } else if (kind == LineKind::Vertex) {
                    ++vertexCount;
                } else if (kind == LineKind::Face && faceLine++ < to.faceLines) {
                    std::size_t corners[3];
                    if (!ParseFace(p + 1, e, std::min(vertexCount, count.vertices), corners)) return;
                    Tri& tri = piece.emplace_back();
                    for (int c = 0; c < 3; ++c) tri.points[c] = vertices[corners[c]];
                }
            });
            if (!read || faceLine != to.faceLines || vertexCount != to.vertices) failed = true;
        } catch (...) {
            failed = true;
        }
    });
    for (unsigned i = 1; i < workers; ++i) mesh.tris.insert(mesh.tris.end(), pieces[i].begin(), pieces[i].end());
}

Shared ParallelReader::Read(Mesh& mesh, ObjSkipped& skipped) {
    const LinePoint* const facesFrom =
        std::min(std::partition_point(begin, end, [](const LinePoint& p) { return p.faceLines == 0; }) - 1, afterVertices);
    bytesToRead = afterVertices->offset + (end->offset - facesFrom->offset);
    ReadVertices();
    if (Outcome() != Shared::Read) return Outcome();

    const std::size_t kept = mesh.tris.size();
    mesh.tris.reserve(kept + count.faceLines);
    vok::PreferLargePages(mesh.tris.data() + kept, count.faceLines * sizeof(Tri));
    // A worker's stretch of a round holds at most the round's face lines and those of the
    // block that ends it, each at least "f" and a line feed.
    const std::size_t pieceRoom = kRoundFaceLines + kBlockSize / 2;
    for (unsigned i = 1; i < workers; ++i) {
        pieces[i].reserve(pieceRoom);
        vok::PreferLargePages(pieces[i].data(), pieceRoom * sizeof(Tri));
    }
    // Faces begin at the last point that has none before it; the face phase begins there,
    // or where the vertex phase ended if that is sooner, to see every line it counts.
    const LinePoint* const beforeFaces =
        std::partition_point(begin, end, [](const LinePoint& p) { return p.faceLines == 0; }) - 1;
    const LinePoint* first = std::min(beforeFaces, afterVertices);
    while (first < end && Outcome() == Shared::Read) {
        const LinePoint* const last = std::partition_point(
            first + 1, end, [&](const LinePoint& p) { return p.faceLines - first->faceLines < kRoundFaceLines; });
        ReadRound(first, last, mesh);
        first = last;
    }
    if (Outcome() != Shared::Read) {
        mesh.tris.resize(kept);
        return Outcome();
    }
    skipped.lines = 0;
    for (std::size_t unread : unreadLines) skipped.lines += unread;
    skipped.faces = count.faceLines - (mesh.tris.size() - kept);
    return Shared::Read;
}

}  // namespace
}  // namespace obj

unsigned ObjWorkers() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

ObjRead LoadObjFile(Mesh& mesh, const std::string& path, unsigned workers, uint64_t parallelFrom,
                    ObjSkipped* skipped, const std::function<bool()>& stop, LoadProgress* progress) {
    using obj::ReadStatus;
    ObjSkipped ignored;
    ObjSkipped& left = skipped != nullptr ? *skipped : ignored;
    left = ObjSkipped{};
    obj::ObjFile file;
    if (!file.Open(path)) return ObjRead::NotOpened;
    // The progress of a pass over `size` bytes, which is `half` 0 or 1 of the work.
    std::error_code sizeError;
    const uint64_t size = std::filesystem::file_size(path, sizeError);
    uint64_t passBytes = 0;
    int half = 0;
    auto read = [&](char* data, std::size_t want, std::size_t& got) {
        const obj::ReadStatus status = file.Read(data, want, got, stop);
        passBytes += got;
        if (progress != nullptr && !sizeError && size != 0)
            progress->fraction.store(0.5f * float(half) + 0.5f * std::min(1.0f, float(double(passBytes) / double(size))),
                                     std::memory_order_relaxed);
        return status;
    };
    std::vector<char> buffer(obj::kBlockSize);
    const std::size_t kept = mesh.tris.size();
    obj::ObjReader reader(mesh, path.substr(0, path.find_last_of("/\\") + 1), true);
    // A first pass counts the lines, so that the lists are allocated once at their size
    // and workers can share the second; a file that cannot be read twice (a pipe) is read
    // once, by this thread, the lists growing.
    if (file.Seek(0)) {
        obj::LineCounter count;
        std::size_t got = 0;
        ReadStatus status;
        while ((status = read(buffer.data(), buffer.size(), got)) == ReadStatus::Data) count.Block(buffer.data(), got);
        // A directory, or a file whose reading fails, opens but cannot be read.
        if (status == ReadStatus::Failed) return ObjRead::NotOpened;
        if (status == ReadStatus::Stopped) return ObjRead::Stopped;
        count.Finish();
        if (workers > 1 && count.oneThreadLines == 0 && count.points.back().offset >= std::max<uint64_t>(parallelFrom, 1)) {
            const obj::Shared shared = obj::ParallelReader(path, count, workers, stop, progress).Read(mesh, left);
            if (shared != obj::Shared::Failed) {
                obj::TrimToKept(mesh);
                return shared == obj::Shared::Read ? ObjRead::Workers : ObjRead::Stopped;
            }
        }
        if (!file.Seek(0)) return ObjRead::NotOpened;
        reader.Reserve(count.vertices, count.faceLines);
        passBytes = 0;
        half = 1;
    }
    const ReadStatus status =
        obj::ForEachLine(read, buffer, obj::kWholeStream, [&](const char* begin, const char* end) { reader.Line(begin, end); });
    if (status == ReadStatus::Stopped) mesh.tris.resize(kept);
    obj::TrimToKept(mesh);
    if (status == ReadStatus::Stopped) return ObjRead::Stopped;
    left = reader.Skipped();
    return ObjRead::OneThread;
}

bool Mesh::LoadObj(std::string path) {
    return LoadObjFile(*this, path, ObjWorkers(), kParallelBytes) != ObjRead::NotOpened;
}

void Mesh::ReadObj(std::istream& in) {
    std::vector<char> buffer(obj::kBlockSize);
    obj::ObjReader reader(*this);
    obj::ForEachLine(obj::StreamRead(in), buffer, obj::kWholeStream,
                     [&](const char* begin, const char* end) { reader.Line(begin, end); });
}

}  // namespace morvane
