// ImportModel through the morvane-import program, in a child process: the import library
// may crash, abort, recurse past any stack or allocate without end on a hostile file, and
// none of that may reach the viewer. The child's answer is checked byte by byte. Built for
// Linux, where the library is: POSIX processes and limits, and /proc/self/exe to find the
// importer beside the viewer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "import_message.h"
#include "model_import.h"

namespace morvane {

#ifndef MORVANE_IMPORT_MEMORY_LIMIT
#define MORVANE_IMPORT_MEMORY_LIMIT 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kImporterName = "morvane-import";
// The importer's address space. Sanitizer builds reserve far more for their shadow memory,
// so they start it without this limit.
constexpr rlim_t kMemoryBytes = rlim_t(1) << 30;
constexpr bool kLimitMemory = MORVANE_IMPORT_MEMORY_LIMIT != 0;
// The importer's time, wall clock and processor alike: a few seconds, and one more for
// every 4 MiB of the file.
constexpr int kBaseSeconds = 8;
constexpr int kMaxSeconds = 120;
constexpr auto kPollPeriod = std::chrono::milliseconds(10);

// The importer beside the running program.
std::string ImporterProgram() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return kImporterName;
    const std::string program(self, std::size_t(length));
    const std::size_t slash = program.rfind('/');
    return (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + kImporterName;
}

int SecondsFor(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return kBaseSeconds;
    return int(std::min<off_t>(kMaxSeconds, kBaseSeconds + status.st_size / (off_t(4) << 20)));
}

struct Child {
    pid_t pid = -1;
    int output = -1;  // the read end of the pipe its standard output goes to
};

// In the forked child: only calls that are safe between fork and exec.
[[noreturn]] void BecomeImporter(char* const argv[], int output, int nothing, int seconds, rlim_t openFiles) {
    dup2(nothing, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(nothing, STDERR_FILENO);
    for (rlim_t fd = 3; fd < openFiles; ++fd) close(int(fd));
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlimit cpu{rlim_t(seconds), rlim_t(seconds) + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    if (kLimitMemory) {
        const rlimit memory{kMemoryBytes, kMemoryBytes};
        setrlimit(RLIMIT_AS, &memory);
    }
    execv(argv[0], argv);
    _exit(127);
}

bool Start(const std::string& path, int seconds, Child& child, std::string& reason) {
    std::string program = ImporterProgram();
    std::string file = path;
    char* const argv[] = {program.data(), file.data(), nullptr};
    rlimit openFiles{1024, 1024};
    getrlimit(RLIMIT_NOFILE, &openFiles);
    const rlim_t closeBelow = std::min<rlim_t>(openFiles.rlim_cur, 65536);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        reason = std::string("cannot make a pipe for the model importer: ") + std::strerror(errno);
        return false;
    }
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    child.pid = nothing < 0 ? -1 : fork();
    if (child.pid == 0) BecomeImporter(argv, ends[1], nothing, seconds, closeBelow);
    const int forkError = errno;
    close(ends[1]);
    if (nothing >= 0) close(nothing);
    if (child.pid < 0) {
        close(ends[0]);
        reason = std::string("cannot start the model importer: ") + std::strerror(forkError);
        return false;
    }
    child.output = ends[0];
    return true;
}

int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void Kill(Child& child) {
    kill(child.pid, SIGKILL);
    Reap(child.pid);
}

// The clause for an importer that ended without its whole answer, or with a status
// other than 0.
std::string Failure(int status, int seconds, const std::string& program) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGKILL) return "the model importer was killed while it read the file";
        if (signal == SIGXCPU)
            return "the model importer used up its " + std::to_string(seconds) + " s of processor time on it";
        if (signal == SIGABRT) return "the model import library stopped on a failed check inside it (abort)";
        const char* name = strsignal(signal);
        return std::string("the model importer crashed on it (") + (name ? name : "signal") + ", signal " +
               std::to_string(signal) + ")";
    }
    const int code = WEXITSTATUS(status);
    if (code == kImporterOutOfMemory)
        return "the model importer ran out of its " + std::to_string(kMemoryBytes >> 20) + " MiB of memory on it";
    if (code == 127) return "cannot run the model importer " + program + "; build it with the viewer";
    return "the model importer ended with status " + std::to_string(code);
}

}  // namespace

ImportResult ImportModel(Mesh& mesh, const std::string& path, std::string& reason, const std::function<bool()>& stop,
                         LoadProgress* progress) {
    const int seconds = SecondsFor(path);
    Child child;
    if (!Start(path, seconds, child, reason)) return ImportResult::ImporterFailed;
    std::vector<Tri> tris;
    ImportMessageReader message(tris);
    std::vector<uint8_t> buffer(std::size_t(1) << 16);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    bool malformed = false;
    for (;;) {
        if (stop && stop()) {
            close(child.output);
            Kill(child);
            return ImportResult::Stopped;
        }
        if (Clock::now() > deadline) {
            close(child.output);
            Kill(child);
            reason = "the model importer took longer than " + std::to_string(seconds) + " s over it";
            return ImportResult::ImporterFailed;
        }
        pollfd input{child.output, POLLIN, 0};
        if (poll(&input, 1, int(kPollPeriod.count())) <= 0) continue;
        const ssize_t got = read(child.output, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        if (!message.Feed(buffer.data(), std::size_t(got))) {
            malformed = true;
            break;
        }
        if (progress != nullptr && message.Progress() >= 0.0f)
            progress->fraction.store(message.Progress(), std::memory_order_relaxed);
    }
    close(child.output);
    if (malformed) kill(child.pid, SIGKILL);
    // The importer has closed its output and ends; a stop or the deadline still applies.
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(child.pid, &status, WNOHANG);
        if (ended == child.pid || (ended < 0 && errno != EINTR)) break;
        if ((stop && stop()) || Clock::now() > deadline) {
            Kill(child);
            if (stop && stop()) return ImportResult::Stopped;
            reason = "the model importer took longer than " + std::to_string(seconds) + " s over it";
            return ImportResult::ImporterFailed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (malformed || (exitedWell && !message.Complete())) {
        reason = "the model importer failed on it: " + message.Error();
        return ImportResult::ImporterFailed;
    }
    if (!exitedWell) {
        reason = Failure(status, seconds, ImporterProgram());
        return ImportResult::ImporterFailed;
    }
    if (message.IsRefusal()) {
        reason = message.Reason().empty() ? "not a model file this build can read" : message.Reason();
        return ImportResult::Unreadable;
    }
    if (message.IsStrokes()) {
        // A point is the record (a, a, a), a line (a, b, b).
        for (const Tri& t : tris) {
            const Vec3& a = t.points[0];
            const Vec3& b = t.points[1];
            if (a.x == b.x && a.y == b.y && a.z == b.z)
                mesh.points.push_back(a);
            else
                mesh.lines.push_back(Segment{{a, b}});
        }
        return ImportResult::Read;
    }
    if (mesh.tris.empty())
        mesh.tris.swap(tris);
    else
        mesh.tris.insert(mesh.tris.end(), tris.begin(), tris.end());
    return ImportResult::Read;
}

}  // namespace morvane
