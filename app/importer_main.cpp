// morvane-import FILE: reads FILE through the system's model import library and writes the
// triangles, or why there are none, to standard output as one import message
// (import_message.h). The viewer starts it in a process of its own, with limits on its
// memory and time, so that a library that crashes, hangs or grows without end on a hostile
// file takes only this process with it.
#include <algorithm>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "import_message.h"
#include "import_scene.h"

namespace morvane {
namespace {

// The import runs on a thread with a stack this large: the library walks a scene's nodes
// by recursion, and a file may nest them tens of thousands deep.
constexpr std::size_t kStackBytes = std::size_t(256) << 20;
// The exit status when the viewer stopped listening.
constexpr int kListenerGone = 4;

bool WriteAll(const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        size -= std::size_t(written);
    }
    return true;
}

// Ends the process as soon as the viewer closes its end of the pipe, or ends itself: the
// import is of no use to anyone then.
void WatchListener() {
    for (;;) {
        pollfd out{STDOUT_FILENO, 0, 0};
        if (poll(&out, 1, -1) < 0 && errno == EINTR) continue;
        if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) _exit(kListenerGone);
    }
}

struct Job {
    const char* path;
    int status = 0;
};

int Import(const char* path) {
    bool sent = true;
    SceneRead read;
    read.maxTriangles = kMaxImportTriangles;
    read.begin = [&](uint64_t records, bool strokes) {
        std::string header;
        AppendImportHeader(header, strokes ? ImportMessageKind::Strokes : ImportMessageKind::Mesh, records);
        sent = WriteAll(header.data(), header.size());
    };
    // A progress header whenever another hundredth of the import is done.
    uint64_t reported = 0;
    read.progress = [&](float done) {
        const uint64_t share = uint64_t(std::min(1.0f, std::max(0.0f, done)) * float(kImportProgressWhole));
        if (share < reported + kImportProgressWhole / 100) return;
        reported = share;
        std::string header;
        AppendImportHeader(header, ImportMessageKind::Progress, share);
        sent = sent && WriteAll(header.data(), header.size());
    };
    read.sink = [&](const uint8_t* records, std::size_t triangles) {
        sent = sent && WriteAll(records, triangles * kImportTriangleBytes);
        return sent;
    };
    std::string reason;
    bool readOk = false;
    try {
        readOk = ReadSceneFile(path, read, reason);
    } catch (const std::bad_alloc&) {
        return kImporterOutOfMemory;
    } catch (const std::exception& error) {
        reason = error.what();
    }
    if (readOk) return 0;
    if (!sent) return kListenerGone;
    if (IsOutOfMemoryReason(reason)) return kImporterOutOfMemory;
    const std::string refusal = ImportRefusal(reason);
    return WriteAll(refusal.data(), refusal.size()) ? 0 : kListenerGone;
}

void* RunJob(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    job.status = Import(job.path);
    return nullptr;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
    if (argc != 2 || isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "usage: morvane-import FILE >MESSAGE (the viewer starts this program itself)\n");
        return morvane::kImporterMisused;
    }
    // A write to a closed pipe fails with EPIPE instead of ending the process unseen.
    signal(SIGPIPE, SIG_IGN);
    std::thread(morvane::WatchListener).detach();
    morvane::Job job{argv[1]};
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = pthread_attr_init(&attributes) == 0 &&
                   pthread_attr_setstacksize(&attributes, morvane::kStackBytes) == 0 &&
                   pthread_create(&thread, &attributes, morvane::RunJob, &job) == 0;
    if (started) {
        pthread_join(thread, nullptr);
    } else {
        morvane::RunJob(&job);
    }
    // Everything is written: end at once, with the watcher thread still waiting.
    _exit(job.status);
}
