// Peak memory of a load: the pixels of a large image are held once, in the surface.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "image_loader_sink.h"

namespace vok {
namespace {

namespace fs = std::filesystem;

// A field of /proc/self/status in KiB ("VmHWM" is the peak resident size).
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::stol(line.substr(length + 1));
        }
    }
    return -1;
}

// Loads the file in a child process, whose peak starts at what it inherited; returns how
// far the load raised the peak resident size, in MiB, or -1 when the load failed.
double PeakRiseMiB(const std::string& path, int32_t width, int32_t height) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const long before = StatusKiB("VmHWM");
        ImageLoader_Sink loader(&KestrumDecodePng, &KestrumDecodeJpeg);
        Surface surface;
        const bool loaded = loader.ReadImage(surface, path, nullptr) == Status::Succeeded && surface.width == width &&
                            surface.height == height;
        const double rise = loaded ? double(StatusKiB("VmHWM") - before) / 1024 : -1;
        const bool sent = write(pipeEnds[1], &rise, sizeof rise) == sizeof rise;
        _exit(sent ? 0 : 1);
    }
    close(pipeEnds[1]);
    double rise = -1;
    if (child < 0 || read(pipeEnds[0], &rise, sizeof rise) != sizeof rise) rise = -1;
    close(pipeEnds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return rise;
}

TEST(ImageMemoryTest, LargeImagesPeakNearTheirPixels) {
    const fs::path directory =
        fs::temp_directory_path() / ("kestrum_image_memory_" + std::to_string(getpid()));
    fs::create_directories(directory);
    const struct {
        const char* name;
        int32_t side;
        std::function<void(const std::string&, uint32_t)> write;
    } cases[] = {
        {"png", 8192, [](const std::string& path, uint32_t side) { testing::WriteLargePng(path, side, side, false); }},
        {"png_interlaced", 4096,
         [](const std::string& path, uint32_t side) { testing::WriteLargePng(path, side, side, true); }},
        {"jpeg", 8192, [](const std::string& path, uint32_t side) { testing::WriteLargeJpeg(path, side, side); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (directory / c.name).string();
        c.write(path, uint32_t(c.side));
        const double pixelsMiB = double(c.side) * c.side * 4 / (1 << 20);
        const double rise = PeakRiseMiB(path, c.side, c.side);
        fs::remove(path);
        std::printf("%s %dx%d: pixels %.0f MiB, peak rose %.1f MiB\n", c.name, c.side, c.side, pixelsMiB, rise);
        ASSERT_GT(rise, 0) << "the load failed";
        // Decoder state and I/O buffers come to a few MiB beside the pixels.
        EXPECT_LT(rise, pixelsMiB * 1.05 + 8);
    }
    fs::remove_all(directory);
}

}  // namespace
}  // namespace vok
