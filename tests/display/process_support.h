#pragma once

#include <string>
#include <vector>

// WaitUntil, which every user of child processes polls them with.
#include "window_driver.h"

namespace vok::testing {

// A child process as StartChild leaves it: its id (-1 when the pipe could not be made) and
// the non-blocking read end of the pipe that holds the captured output.
struct StartedChild {
    int pid = -1;
    int output = -1;
};

// Starts `program` without arguments, with `environment` entries ("NAME=value", or "NAME="
// to unset) changed, in `workingDirectory` ("" for this one), and its file descriptor
// `captured` (STDOUT_FILENO or STDERR_FILENO) on a pipe. The child exits with 126 when it
// cannot enter the directory and 127 when the program does not start.
StartedChild StartChild(const std::string& program, const std::vector<std::string>& environment,
                        const std::string& workingDirectory, int captured);

// Kills and reaps the child `pid` when it is still running (pid > 0) and closes `output`
// when it is open.
void StopChild(int pid, int output);

}  // namespace vok::testing
