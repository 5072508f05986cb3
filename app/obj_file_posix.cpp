#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "obj_file.h"

namespace morvane::obj {
namespace {

// How long one wait for data lasts before the stop query is asked again.
constexpr int kWaitMilliseconds = 20;

}  // namespace

ObjFile::~ObjFile() {
    if (handle >= 0) close(int(handle));
}

bool ObjFile::Open(const std::string& path) {
    // Without O_NONBLOCK, opening a named pipe waits until a writer opens it too.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    handle = descriptor;
    return true;
}

bool ObjFile::Seek(uint64_t offset) {
    return offset <= uint64_t(INT64_MAX) && lseek(int(handle), off_t(offset), SEEK_SET) == off_t(offset);
}

ReadStatus ObjFile::Read(char* data, std::size_t size, std::size_t& got, const StopQuery& stop) {
    got = 0;
    for (;;) {
        if (stop && stop()) return ReadStatus::Stopped;
        // A pipe without a writer yet reads as ended at once; poll waits for the writer's
        // data or its end instead. Regular files are always ready.
        pollfd ready{int(handle), POLLIN, 0};
        const int polled = poll(&ready, 1, kWaitMilliseconds);
        if (polled < 0 && errno != EINTR) return ReadStatus::Failed;
        if (polled <= 0) continue;
        const ssize_t count = read(int(handle), data, size);
        if (count > 0) {
            got = std::size_t(count);
            return ReadStatus::Data;
        }
        if (count == 0) return ReadStatus::End;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return ReadStatus::Failed;
    }
}

}  // namespace morvane::obj
