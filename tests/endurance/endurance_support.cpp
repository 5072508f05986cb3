/*
 * Helps tests that start programs and watch them: it reads count options and a process's resident
 * memory, keeps a temporary directory for the life of an object, and runs a child while collecting
 * its output. Process works by polling: Ended drains the pipe and reaps without waiting,
 * WaitForExit repeats that until a deadline, and the destructor kills a child still running. pid
 * is positive only until the child is reaped.
 */
#include "endurance_support.h"

#include "process_support.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vok::endurance {

long CountOption(int argc, char** argv, const std::string& name, long fallback) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // The first match wins: with the name "rounds", --rounds=12 gives 12. std::stol throws
        // when no number follows.
        if (argument.compare(0, prefix.size(), prefix) == 0) return std::stol(argument.substr(prefix.size()));
    }
    return fallback;
}

std::size_t ResidentBytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "VmRSS:") != 0) continue;
        std::istringstream fields(line.substr(6));
        std::size_t kibibytes = 0;
        fields >> kibibytes;
        return kibibytes * 1024;
    }
    return 0;
}

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrum_endurance_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Permissions first: a test may have left an entry unreadable.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ignored))
        if (!entry.is_symlink()) std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                                              std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

int LineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    // Counts a last line without a line end too: "a\nb" gives 2, "a\n" gives 1 and "" gives 0.
    return lines + (!text.empty() && text.back() != '\n');
}

Process::Process(const std::string& program, const std::filesystem::path& workingDirectory,
                 const std::vector<std::string>& environment) {
    const vok::testing::StartedChild child =
        vok::testing::StartChild(program, environment, workingDirectory.string(), STDERR_FILENO);
    if (child.output < 0) throw std::runtime_error("pipe failed");
    pid = child.pid;
    errors = child.output;
}

Process::~Process() {
    Kill();
    if (errors >= 0) close(errors);
}

void Process::ReadErrors() {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(errors, buffer, sizeof buffer)) > 0) standardError.append(buffer, std::size_t(got));
}

bool Process::Ended() {
    ReadErrors();
    int status = 0;
    // The pid test matters: waitpid with -1 would reap any child of this process.
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        // Follows the shell's convention for signals: SIGKILL, 9, gives 137.
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Picks up what the child wrote between the first read and its end.
        ReadErrors();
    }
    return pid <= 0;
}

int Process::WaitForExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!Ended()) {
        if (std::chrono::steady_clock::now() >= end) return -1;
        pollfd descriptor{errors, POLLIN, 0};
        // Wakes early on output, and after 10 ms at the latest to look for the exit.
        poll(&descriptor, 1, 10);
    }
    return exitCode;
}

void Process::Kill() {
    // kill with -1 would signal every process this one may signal.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    ReadErrors();
}

}  // namespace vok::endurance
