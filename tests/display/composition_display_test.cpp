// The headless backend composes the window as Mesa draws it: a still scene of layers,
// sprites in every blend mode, polygons of every kind and outlines, pictured headless and
// read from a real window, must match pixel for pixel but for a handful of pixels: centres
// exactly on a slanted edge, and the ends of slanted lines, where llvmpipe's choice depends
// on more than the edge's direction (5 such pixels in this scene of 144,000).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "golden_png.h"
#include "process_support.h"
#include "window_driver.h"
#include "x11_window_helpers.h"

#include <X11/Xlib.h>

namespace vok::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string scenePath;
// Pixels on slanted edges and line ends that Mesa decides otherwise; see the top.
constexpr std::size_t kTiesDecidedOtherwise = 8;

Surface ToSurface(const std::vector<uint32_t>& pixels, int width, int height) {
    Surface shot(width, height);
    if (pixels.size() != std::size_t(width) * std::size_t(height)) return Surface();
    for (std::size_t i = 0; i < pixels.size(); ++i)
        shot.pixels[i] = Rgba(uint8_t(pixels[i] >> 16), uint8_t(pixels[i] >> 8), uint8_t(pixels[i]));
    return shot;
}

// The number of pixels whose colour differs, and where the first one is.
std::size_t Differing(const Surface& a, const Surface& b, std::string& first) {
    if (a.width != b.width || a.height != b.height) return std::size_t(-1);
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const Rgba p = a.pixels[i], q = b.pixels[i];
        if (p.r == q.r && p.g == q.g && p.b == q.b) continue;
        if (count++ == 0)
            first = "(" + std::to_string(i % std::size_t(a.width)) + ", " + std::to_string(i / std::size_t(a.width)) +
                    ")";
    }
    return count;
}

TEST(Composition, TheHeadlessWindowPictureEqualsMesasWindow) {
    const fs::path folder = fs::temp_directory_path() / "kestrum_composition";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path headlessPicture = folder / "headless.png";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY KESTRUM_PLATFORM=headless KESTRUM_HEADLESS_FRAMES=2 "
                                "KESTRUM_FRAME_SECONDS=0 KESTRUM_HEADLESS_SCREENSHOT='" +
                                headlessPicture.string() + "' '" + scenePath + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    Surface composed;
    ASSERT_TRUE(ReadPng(headlessPicture.string(), composed));

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display";
    const StartedChild child = StartChild(scenePath, {"KESTRUM_PLATFORM=x11", "KESTRUM_FRAME_SECONDS=0"},
                                          folder.string(), STDOUT_FILENO);
    ASSERT_GT(child.pid, 0);
    XWindowId window = 0;
    WaitUntil([&] { return (window = FindViewableEngineWindow(display, " - Composition", TitleMatch::Anywhere)) != 0; },
              30s);
    ASSERT_NE(window, XWindowId(0)) << "no window";
    Surface shown;
    std::string first;
    std::size_t differing = 0;
    // The window shows the frame once a buffer swap has reached the server.
    WaitUntil([&] {
        shown = ToSurface(WindowPixels(display, window, composed.width, composed.height), composed.width,
                          composed.height);
        differing = Differing(composed, shown, first);
        return differing <= kTiesDecidedOtherwise;
    });
    if (differing != 0) WritePng((folder / "window.png").string(), shown);
    EXPECT_LE(differing, kTiesDecidedOtherwise)
        << "pixels differ, the first at " << first << "; the pictures are in " << folder;
    SendDeleteWindow(display, window);
    XCloseDisplay(display);
    StopChild(child.pid, child.output);
    if (differing <= kTiesDecidedOtherwise) fs::remove_all(folder);
}

}  // namespace
}  // namespace vok::testing

// Argument: the scene program's path.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) vok::testing::scenePath = argv[1];
    return RUN_ALL_TESTS();
}
