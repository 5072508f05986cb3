#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A mesh file read in blocks through the OS's own calls (obj_file_posix.cpp,
// obj_file_windows.cpp; the build picks one). Opening never waits for a writer, as a
// named pipe with none yet would make it, and a read that waits for data looks at its
// stop query every few milliseconds, so that a file which never delivers cannot hold up
// the end of the program.

namespace morvane::obj {

// How a read ended: Data with at least one byte, End of the file, Failed, or Stopped.
enum class ReadStatus { Data, End, Failed, Stopped };

// True when the reading should end; asked before every block and while waiting for data.
// An empty query never stops.
using StopQuery = std::function<bool()>;

class ObjFile {
public:
    ObjFile() = default;
    ~ObjFile();
    ObjFile(const ObjFile&) = delete;
    ObjFile& operator=(const ObjFile&) = delete;

    // False when the file cannot be opened.
    bool Open(const std::string& path);
    // Moves to `offset` bytes from the start; false for a file that cannot seek (a pipe).
    bool Seek(uint64_t offset);
    // Up to `size` bytes into `data`, their number in `got`.
    ReadStatus Read(char* data, std::size_t size, std::size_t& got, const StopQuery& stop);

private:
    // A file descriptor or a handle; -1 when closed.
    intptr_t handle = -1;
};

}  // namespace morvane::obj
