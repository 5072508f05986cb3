// ReadImage and ReadImageFromMemory on arbitrary bytes; the corpus decides whether the
// target mostly sees PNG or JPEG.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image_input.h"

namespace {

// A per-process scratch file with a name beyond ASCII, removed at exit.
struct ScratchFile {
    std::string path = (std::filesystem::temp_directory_path() /
                        std::filesystem::u8path("kestrum_fuzz_" + std::to_string(getpid()) + "_bild_\xC3\x9F.img"))
                           .string();
    ~ScratchFile() { std::remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch;
    const std::string broken = vok::fuzzing::CheckImageInput(data, size, scratch.path, vok::fuzzing::FuzzLimits());
    if (!broken.empty()) {
        std::fprintf(stderr, "%s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
