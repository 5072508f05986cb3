// Arbitrary text read as an OBJ mesh, then one frame of it drawn headless: the reader must
// stay inside its vertex list, and no value it produces may make the frame undefined. Read
// from a file by several workers, a text must give the very same triangles.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "headless_viewer.h"
#include "kestrum/backend.h"
#include "obj_lines.h"
#include "obj_loader.h"

namespace morvane {
namespace {

// The frame of the mesh `viewer` drew, drawn by `other` on a different number of workers:
// the raster list and the whole canvas must be the same.
void CompareFrame(const HeadlessViewer& viewer, HeadlessViewer& other) {
    const std::vector<Tri>& drawn = viewer.RasterList();
    other.SetMesh(viewer.Model());
    other.Frame();
    const std::vector<Tri>& otherDrawn = other.RasterList();
    if (otherDrawn.size() != drawn.size() ||
        (!drawn.empty() && std::memcmp(otherDrawn.data(), drawn.data(), drawn.size() * sizeof(Tri)) != 0))
        __builtin_trap();
    if (!(other.Canvas().pixels == viewer.Canvas().pixels)) __builtin_trap();
}

// True for a text that only the one-thread reader reads in full: a line that may be a
// point, a line or a material statement, or a vertex with a colour.
bool OneThreadOnly(const std::string& text) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t feed = text.find('\n', start);
        if (feed == std::string::npos) feed = text.size();
        const char* p = text.data() + start;
        const char* end = text.data() + feed;
        obj::TrimLine(p, end);
        if (p != end && obj::IsOneThreadStatement(*p)) return true;
        if (obj::KindOf(p, std::size_t(end - p)) == obj::LineKind::Vertex) {
            Vec3 vertex;
            vok::Rgba colour;
            bool coloured = false;
            obj::ParseVertex(p + 1, end, vertex, &colour, &coloured);
            if (coloured) return true;
        }
        start = feed + 1;
    }
    return false;
}

// The corners of a mesh's triangles, without their colours: a file's material libraries
// may colour what the stream, which reads none, leaves white.
bool SameCorners(const Mesh& a, const Mesh& b) {
    if (a.tris.size() != b.tris.size() || a.points.size() != b.points.size() || a.lines.size() != b.lines.size())
        return false;
    for (std::size_t t = 0; t < a.tris.size(); ++t)
        if (std::memcmp(a.tris[t].points, b.tris[t].points, sizeof a.tris[t].points) != 0) return false;
    return true;
}

// The text in a file, read by three workers (or by one, for what only one reads in full),
// against what one thread gave and the stream gave (`read`); and what the workers left out
// against what one thread left out.
void CompareWorkers(const std::string& text, const Mesh& read) {
    // A per-process scratch file, removed at exit.
    static const struct ScratchFile {
        std::string path = [] {
            const char* directory = std::getenv("TMPDIR");
            return std::string(directory && *directory ? directory : "/tmp") + "/obj_fuzz_" +
                   std::to_string(getpid()) + ".obj";
        }();
        ~ScratchFile() { std::remove(path.c_str()); }
    } scratch;
    std::ofstream(scratch.path, std::ios::binary | std::ios::trunc) << text;
    Mesh shared;
    ObjSkipped sharedSkipped;
    // An empty file has nothing to share.
    if (LoadObjFile(shared, scratch.path, 3, 0, &sharedSkipped) !=
        (text.empty() || OneThreadOnly(text) ? ObjRead::OneThread : ObjRead::Workers))
        __builtin_trap();
    Mesh alone;
    ObjSkipped aloneSkipped;
    if (LoadObjFile(alone, scratch.path, 1, 0, &aloneSkipped) != ObjRead::OneThread) __builtin_trap();
    if (sharedSkipped.lines != aloneSkipped.lines || sharedSkipped.faces != aloneSkipped.faces) __builtin_trap();
    if (shared.tris.size() != alone.tris.size() ||
        (!alone.tris.empty() && std::memcmp(shared.tris.data(), alone.tris.data(), alone.tris.size() * sizeof(Tri)) != 0))
        __builtin_trap();
    if (!SameCorners(alone, read)) __builtin_trap();
}

}  // namespace
}  // namespace morvane

// The viewers are made without a window.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vok::SetBackendOverride(&vok::HeadlessBackend());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // A small canvas of the viewer's shape: every step of the frame runs as on the full one,
    // at a fraction of the pixels, so many more inputs are tried per second.
    static morvane::HeadlessViewer viewer(96, 64, 1);
    // The same frame on three workers (bands of rows, chunks of the mesh).
    static morvane::HeadlessViewer workers(96, 64, 3);
    std::string text(reinterpret_cast<const char*>(data), size);
    // One input in eight is repeated over several of the workers' 64 KiB blocks, so that
    // their stretches begin at every kind of place in it, and read by the workers too; the
    // others are drawn.
    if (size > 0 && data[0] % 8 == 0) {
        const std::string once = text;
        while (text.size() < 140 * 1024) text += once;
        viewer.ReadObj(text);
        morvane::CompareWorkers(text, viewer.Model());
    } else {
        viewer.ReadObj(text);
        viewer.Frame();
        morvane::CompareFrame(viewer, workers);
    }
    return 0;
}
