/*
 * Runs a program as a child with one file descriptor captured on a pipe. StartChild lays the
 * requested changes over the inherited environment, forks and returns the pid and the read end.
 * The caller then owns both and gives them back through StopChild.
 */
#include "process_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vok::testing {

StartedChild StartChild(const std::string& program, const std::vector<std::string>& environment,
                        const std::string& workingDirectory, int captured) {
    // Everything the child needs is made before fork: only exec-safe calls run after it.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool replaced = false;
        // The match includes the '=', so a change to "A=" replaces "A=1" but leaves "AB=1" alone.
        for (const std::string& change : environment)
            replaced = replaced || text.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0;
        if (!replaced) entries.push_back(text);
    }
    for (const std::string& change : environment)
        if (change.back() != '=') entries.push_back(change);
    std::vector<char*> envp;
    // These pointers reach into entries, which must not change until execve has used them.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    StartedChild child;
    int ends[2];
    if (pipe(ends) != 0) return child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(ends[1], captured);
        close(ends[0]);
        close(ends[1]);
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    // While the parent held this end open, reading would never reach end of file after the child
    // exits.
    close(ends[1]);
    child.output = ends[0];
    fcntl(child.output, F_SETFL, O_NONBLOCK);
    return child;
}

void StopChild(int pid, int output) {
    // A pid of -1 must not reach kill, where it means every process that may be signalled.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (output >= 0) close(output);
}

}  // namespace vok::testing
