#pragma once

#include <cstdint>
#include <string>

#include "geometry.h"

// How a file was read.
enum class ObjRead { NotOpened, OneThread, Workers };

// Below this size LoadObj reads a file on one thread: starting workers would cost more
// than they save.
constexpr uint64_t kParallelBytes = uint64_t(1) << 20;

// Mesh::LoadObj with its choices made by the caller: a file of `parallelFrom` bytes or
// more is shared by `workers` threads. The mesh is the same whatever the number; a file
// that cannot be read twice, or that changes between the two passes, is read by this
// thread alone.
ObjRead LoadObjFile(Mesh& mesh, const std::string& path, unsigned workers, uint64_t parallelFrom);
