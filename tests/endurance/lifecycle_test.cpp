// The viewer's window life cycle under a real window manager, over and over: start,
// resize 20 times, minimise and restore 5 times (once with a key held), hold and release
// keys (each until the picture moves), close through the window manager. Every run must
// exit with 0 promptly after the close request, print nothing on standard error (no X
// error) and never hang.
// Run it on a display of its own with a window manager:
//
//   tools/wm-display.sh endurance_lifecycle_tests <viewer> --cycles=100
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "endurance_support.h"
#include "endurance_x11.h"
#include "x11_window_driver.h"

#include <X11/keysym.h>

namespace vok::endurance {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string viewerPath;
long cycleCount = 20;
// Seconds from a close request to the exit that still count as prompt.
constexpr double kCloseBound = 5.0;

// One cycle; returns the seconds from the close request to the exit, or a failure.
::testing::AssertionResult Cycle(XSession& x, double& closeSeconds) {
    Process viewer(viewerPath, std::filesystem::current_path());
    unsigned long window = 0;
    const bool shown = WaitUntil(
        [&] {
            window = x.FindViewer();
            return viewer.Ended() || (window != 0 && x.WmState(window) == 1 && FramesInTitle(x.Title(window)) > 0);
        },
        30s);
    if (!shown || viewer.Ended())
        return ::testing::AssertionFailure() << "no viewer window; exit code " << viewer.exitCode << "\n"
                                             << viewer.standardError;

    for (int i = 0; i < 20; ++i) {
        const int width = 200 + (i * 373) % 1500, height = 150 + (i * 211) % 850;
        x.Resize(window, width, height);
        const bool resized = WaitUntil(
            [&] {
                int w = 0, h = 0;
                x.Size(window, w, h);
                return w == width && h == height;
            },
            20s);
        if (!resized) return ::testing::AssertionFailure() << "resize " << i << " to " << width << " x " << height;
    }

    x.Activate(window);
    for (int i = 0; i < 5; ++i) {
        // Once, a key goes down before the window is minimised and up after it is back.
        if (i == 2) {
            x.Key(XK_w, true);
            x.Flush();
        }
        x.Minimise(window);
        if (!WaitUntil([&] { return x.WmState(window) == 3 && !x.IsMapped(window); }, 20s))
            return ::testing::AssertionFailure() << "minimise " << i << " not done";
        x.Activate(window);
        if (!WaitUntil([&] { return x.WmState(window) == 1 && x.IsMapped(window); }, 20s))
            return ::testing::AssertionFailure() << "restore " << i << " not done";
        if (i == 2) {
            x.Key(XK_w, false);
            x.Flush();
        }
    }

    testing::X11WindowDriver driver(x.get(), window);
    // Each key is held from a still picture until it moves.
    // The turns come last and cancel: one held on a busy machine may turn the landscape out
    // of sight, and the other turns it back.
    for (const char* key : {"w", "Up", "s", "Left", "a", "d"}) {
        const testing::Picture before = driver.Settled();
        if (!driver.HoldUntil({key}, [&] {
                const testing::Picture now = driver.Capture();
                return !now.Empty() && now != before;
            }))
            return ::testing::AssertionFailure() << "holding " << key << " moved nothing";
    }
    if (viewer.Ended())
        return ::testing::AssertionFailure() << "the viewer ended before the close, exit code " << viewer.exitCode
                                             << "\n" << viewer.standardError;

    const auto requested = Clock::now();
    x.CloseThroughWindowManager(window);
    const int exitCode = viewer.WaitForExit(10s);
    closeSeconds = std::chrono::duration<double>(Clock::now() - requested).count();
    if (exitCode == -1) return ::testing::AssertionFailure() << "still running 10 s after the close request";
    if (exitCode != 0) return ::testing::AssertionFailure() << "exit code " << exitCode << "\n" << viewer.standardError;
    if (!viewer.standardError.empty()) return ::testing::AssertionFailure() << "printed:\n" << viewer.standardError;
    // The time is what is tested: a close ends the run within a few frames, well under a
    // second on a quiet machine; the bound leaves room for a machine whose cores are busy.
    if (closeSeconds > kCloseBound)
        return ::testing::AssertionFailure() << "exited " << closeSeconds << " s after the close request";
    return ::testing::AssertionSuccess();
}

TEST(LifeCycle, EveryRunClosesPromptlyWithoutErrors) {
    XSession x;
    ASSERT_TRUE(x.HasWindowManager()) << "run under tools/wm-display.sh: minimise and restore need a window manager";
    double slowest = 0;
    long cycles = 0;
    const auto start = Clock::now();
    for (; cycles < cycleCount; ++cycles) {
        double closeSeconds = 0;
        const ::testing::AssertionResult result = Cycle(x, closeSeconds);
        ASSERT_TRUE(result) << "cycle " << cycles + 1;
        slowest = std::max(slowest, closeSeconds);
    }
    std::printf("%ld cycles in %.0f s, each 20 resizes, 5 minimise/restore, 7 keys held; slowest close %.3f s\n",
                cycles, std::chrono::duration<double>(Clock::now() - start).count(), slowest);
}

}  // namespace
}  // namespace vok::endurance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s <viewer> [--cycles=N]\n", argv[0]);
        return 2;
    }
    vok::endurance::viewerPath = std::filesystem::absolute(argv[1]).string();
    vok::endurance::cycleCount = vok::endurance::CountOption(argc, argv, "cycles", 20);
    return RUN_ALL_TESTS();
}
