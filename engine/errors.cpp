#include "kestrum/errors.h"

#include <atomic>
#include <cstdio>

namespace vok {

namespace {

void WriteToStandardError(ErrorCode, const std::string& message) {
    // One write, so that lines from two threads never interleave.
    const std::string line = "kestrum: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::atomic<ErrorHook> errorHook{&WriteToStandardError};

}  // namespace

void ReportError(ErrorCode code, const std::string& message) { errorHook.load()(code, message); }

ErrorHook SetErrorHook(ErrorHook hook) { return errorHook.exchange(hook != nullptr ? hook : &WriteToStandardError); }

}  // namespace vok
