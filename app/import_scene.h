#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace morvane {

// The model importer program's reading of a model through the system's import library
// (Linux builds that have it). The library checks the scene it built, and no processing of
// its own follows (polygons are cut into fans here); every node, mesh, face and index is
// checked again here against the array it names before it is used, and the scene graph is
// walked without recursion.

// Receives the placed triangles in batches, each kImportTriangleBytes as the import
// message holds them (nine floats, x, y, z of each corner, then the face's colour);
// returns false to end the read (a write that failed).
using TriangleSink = std::function<bool(const uint8_t* records, std::size_t triangles)>;

struct SceneRead {
    // Called once, before the first batch, with the number of records to come: triangles,
    // or, for a scene without faces (`strokes`), its points and lines, a point as the
    // triangle (a, a, a), a line as (a, b, b).
    std::function<void(uint64_t records, bool strokes)> begin;
    TriangleSink sink;
    // More than this many triangles placed in the scene is a refusal.
    uint64_t maxTriangles = 0;
    // When given: the share of the read done, 0 to 1, as it grows; the library's reading
    // of the file is the first nine tenths, the hand-over of the triangles the last.
    std::function<void(float done)> progress;
};

// Reads the file at `path`, or `size` bytes at `data` as a file with the extension `hint`
// ("ply", "stl", ...). False, with `reason` as a short clause, for a file that the library
// cannot read or that fails a check; nothing was handed to the sink then.
bool ReadSceneFile(const std::string& path, const SceneRead& read, std::string& reason);
bool ReadSceneMemory(const void* data, std::size_t size, const char* hint, const SceneRead& read,
                     std::string& reason);

// The reason that the library gives when it ran out of memory.
bool IsOutOfMemoryReason(const std::string& reason);

}  // namespace morvane
