#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "geometry.h"

namespace morvane {

// How a file was read; Stopped when a stop was asked for before the end, the mesh then
// left as it was.
enum class ObjRead { NotOpened, OneThread, Workers, Stopped };

// Below this size LoadObj reads a file on one thread: starting workers would cost more
// than they save.
constexpr uint64_t kParallelBytes = uint64_t(1) << 20;

// What a read left out of the mesh.
struct ObjSkipped {
    // Lines it did not understand: of no kind it reads or knowingly passes over, or
    // vertex lines with text where a coordinate should be.
    std::size_t lines = 0;
    // Face lines that gave no triangle: a corner out of range or not a number, or fewer
    // than three corners.
    std::size_t faces = 0;
};

// The number of workers Mesh::LoadObj shares a large file between: one per core, up to four.
unsigned ObjWorkers();

// Mesh::LoadObj with its choices made by the caller: a file of `parallelFrom` bytes or
// more is shared by `workers` threads. The mesh is the same whatever the number; a file
// that cannot be read twice, or that changes between the two passes, is read by this
// thread alone. `skipped`, when given, gets what the read left out. `stop`, when given, is
// asked before every block and while waiting for data: true ends the read (Stopped).
// `progress`, when given, follows the read block by block: the first pass over a file is
// the first half of the work, the read of its faces the second; a file that cannot be
// read twice (a pipe) leaves it at -1.
ObjRead LoadObjFile(Mesh& mesh, const std::string& path, unsigned workers, uint64_t parallelFrom,
                    ObjSkipped* skipped = nullptr, const std::function<bool()>& stop = {},
                    LoadProgress* progress = nullptr);

}  // namespace morvane
