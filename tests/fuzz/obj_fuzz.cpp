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
#include <sstream>
#include <string>

#include "morvane.h"
#include "obj_loader.h"

namespace {

class FuzzViewer : public Morvane {
public:
    // A small canvas of the viewer's shape: every step of the frame runs as on the full one,
    // at a fraction of the pixels, so many more inputs are tried per second.
    explicit FuzzViewer(int workers = 1) : canvas(96, 64) {
        frameWorkerCount = workers;
        Configure(96, 64, 1, 1, false, false, false);
        targetSurface = &canvas;
        projection = Perspective(90.0f, 64.0f / 96.0f, 0.1f, 1000.0f);
    }

    void Read(const std::string& text) {
        mesh.tris.clear();
        std::istringstream in(text);
        mesh.ReadObj(in);
    }

    void Show() { OnFrame(0.0f); }

    // The frame of the same mesh drawn by `other` on a different number of workers: the
    // raster list and the whole canvas must be the same.
    void CompareFrame(FuzzViewer& other) {
        other.mesh.tris = mesh.tris;
        other.Show();
        if (other.rasterList.size() != rasterList.size() ||
            (!rasterList.empty() &&
             std::memcmp(other.rasterList.data(), rasterList.data(), rasterList.size() * sizeof(Tri)) != 0))
            __builtin_trap();
        if (!(other.canvas.pixels == canvas.pixels)) __builtin_trap();
    }

    // The text in a file, read by three workers, against what the stream gave; and what
    // the workers left out against what one thread left out.
    void CompareWorkers(const std::string& text) {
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
            (text.empty() ? ObjRead::OneThread : ObjRead::Workers))
            __builtin_trap();
        Mesh alone;
        ObjSkipped aloneSkipped;
        if (LoadObjFile(alone, scratch.path, 1, 0, &aloneSkipped) != ObjRead::OneThread) __builtin_trap();
        if (sharedSkipped.lines != aloneSkipped.lines || sharedSkipped.faces != aloneSkipped.faces) __builtin_trap();
        if (shared.tris.size() != mesh.tris.size() ||
            (!mesh.tris.empty() && std::memcmp(shared.tris.data(), mesh.tris.data(), mesh.tris.size() * sizeof(Tri)) != 0))
            __builtin_trap();
    }

private:
    vok::Surface canvas;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static FuzzViewer viewer;
    // The same frame on three workers (bands of rows, chunks of the mesh).
    static FuzzViewer workers(3);
    std::string text(reinterpret_cast<const char*>(data), size);
    // One input in eight is repeated over several of the workers' 64 KiB blocks, so that
    // their stretches begin at every kind of place in it, and read by the workers too; the
    // others are drawn.
    if (size > 0 && data[0] % 8 == 0) {
        const std::string once = text;
        while (text.size() < 140 * 1024) text += once;
        viewer.Read(text);
        viewer.CompareWorkers(text);
    } else {
        viewer.Read(text);
        viewer.Show();
        viewer.CompareFrame(workers);
    }
    return 0;
}
