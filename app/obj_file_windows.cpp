#include <windows.h>

#include "obj_file.h"

// Files on Windows deliver their data or fail: a path in the file system names no pipe
// that could wait for a writer. The stop query is asked before every block.

namespace morvane::obj {
namespace {

HANDLE Handle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

ObjFile::~ObjFile() {
    if (Handle(handle) != INVALID_HANDLE_VALUE) CloseHandle(Handle(handle));
}

bool ObjFile::Open(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle = reinterpret_cast<intptr_t>(file);
    return true;
}

bool ObjFile::Seek(uint64_t offset) {
    if (GetFileType(Handle(handle)) != FILE_TYPE_DISK || offset > uint64_t(INT64_MAX)) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = LONGLONG(offset);
    return SetFilePointerEx(Handle(handle), distance, nullptr, FILE_BEGIN) != 0;
}

ReadStatus ObjFile::Read(char* data, std::size_t size, std::size_t& got, const StopQuery& stop) {
    got = 0;
    if (stop && stop()) return ReadStatus::Stopped;
    DWORD count = 0;
    const DWORD asked = size > 0x40000000u ? DWORD(0x40000000u) : DWORD(size);
    if (!ReadFile(Handle(handle), data, asked, &count, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? ReadStatus::End : ReadStatus::Failed;
    if (count == 0) return ReadStatus::End;
    got = std::size_t(count);
    return ReadStatus::Data;
}

}  // namespace morvane::obj
