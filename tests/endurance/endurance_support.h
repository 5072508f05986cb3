#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vok::endurance {

// A "--name=value" count from the command line that main() left after GoogleTest took its
// own flags, or `fallback`.
long CountOption(int argc, char** argv, const std::string& name, long fallback);

// The resident set size of a process (VmRSS), in bytes; 0 when it cannot be read.
std::size_t ResidentBytes(int pid);

// True when this build runs under AddressSanitizer, whose allocator keeps freed blocks
// quarantined: resident memory then says nothing about leaks.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// A fresh directory under the system's temporary folder, removed with its contents.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

// The number of lines of `text`, counting a last line without its line feed.
int LineCount(const std::string& text);

// A program run as a child process in a working directory of its choice, with its
// standard error read into `standardError`.
class Process {
public:
    Process(const std::string& program, const std::filesystem::path& workingDirectory,
            const std::vector<std::string>& environment = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int Pid() const { return pid; }
    // Reads what the child wrote so far; true once it has exited.
    bool Ended();
    // Waits up to `timeout` for the exit and returns the exit code: -1 while it is still
    // running, 128 + the signal when a signal ended it.
    int WaitForExit(std::chrono::milliseconds timeout);
    void Kill();

    std::string standardError;
    int exitCode = -1;

private:
    void ReadErrors();

    int pid = -1;
    int errors = -1;
};

}  // namespace vok::endurance
