// ReadImage on archive entries: a directory and the archive's bytes, both arbitrary.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = vok::fuzzing::CheckArchiveInput(data, size, vok::fuzzing::FuzzLimits());
    if (!broken.empty()) {
        std::fprintf(stderr, "%s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
