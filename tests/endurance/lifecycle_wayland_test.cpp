// The viewer's window life cycle on a Wayland compositor, over and over: start, resize 20
// times, hide and show 5 times (once with a key held across), hold and release keys (each
// until the picture moves), close. Every run must exit with 0 promptly after the close
// request, print nothing on standard error and never hang. Run it on a compositor of its own:
//
//   tools/with-wayland.sh endurance_lifecycle_wayland_tests <wayland_seat_devices> <viewer> --cycles=100
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "endurance_support.h"
#include "process_support.h"
#include "wayland_session.h"

namespace vok::endurance {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::WaitUntil;
using testing::wayland::FindWindow;
using testing::wayland::WindowCommand;
using testing::wayland::WindowState;

std::string viewerPath;
long cycleCount = 20;
// Seconds from a close request to the exit that still count as prompt.
constexpr double kCloseBound = 5.0;
const std::string kTitlePrefix = "Jorvel's kestrum - 3D Engine - FPS: ";

bool Shown(bool visible) {
    const std::optional<WindowState> window = FindWindow();
    return window && window->visible == visible;
}

// One cycle; returns the seconds from the close request to the exit, or a failure.
::testing::AssertionResult Cycle(double& closeSeconds) {
    Process viewer(viewerPath, std::filesystem::current_path());
    const bool shown = WaitUntil(
        [&] {
            const std::optional<WindowState> window = FindWindow();
            return viewer.Ended() || (window && window->visible && window->title.rfind(kTitlePrefix, 0) == 0 &&
                                      std::atol(window->title.c_str() + kTitlePrefix.size()) > 0);
        },
        30s, 20ms);
    if (!shown || viewer.Ended())
        return ::testing::AssertionFailure() << "no viewer window; exit code " << viewer.exitCode << "\n"
                                             << viewer.standardError;

    for (int i = 0; i < 20; ++i) {
        const int width = 200 + (i * 373) % 1500, height = 150 + (i * 211) % 850;
        // sway reports the size it asked for at once, and takes a later commit at the size
        // asked before as the window resizing itself, in place of a resize it has not sent
        // yet: a program that answers slower than the resizes come loses some. Asking again
        // then works; a program that never follows fails all three times.
        bool resized = false;
        for (int attempt = 0; attempt < 3 && !resized; ++attempt) {
            if (!WindowCommand("resize set " + std::to_string(width) + " " + std::to_string(height)))
                return ::testing::AssertionFailure() << "sway refused resize " << i;
            resized = WaitUntil(
                [&] {
                    const std::optional<WindowState> window = FindWindow();
                    return window && window->content.width == width && window->content.height == height;
                },
                5s, 10ms);
        }
        if (!resized) {
            const std::optional<WindowState> window = FindWindow();
            return ::testing::AssertionFailure() << "resize " << i << " to " << width << " x " << height << ": "
                                                 << (window ? std::to_string(window->content.width) + " x " +
                                                                  std::to_string(window->content.height)
                                                            : std::string("no window"));
        }
    }

    testing::wayland::WaylandWindowDriver driver;
    for (int i = 0; i < 5; ++i) {
        // Once, a key goes down before the window is hidden and up after it is back.
        if (i == 2 && !driver.Key("w", true)) return ::testing::AssertionFailure() << "the key did not go down";
        if (!WindowCommand("move scratchpad") || !WaitUntil([] { return Shown(false); }, 20s, 10ms))
            return ::testing::AssertionFailure() << "hide " << i << " not done";
        if (!WindowCommand("scratchpad show") || !WaitUntil([] { return Shown(true); }, 20s, 10ms))
            return ::testing::AssertionFailure() << "show " << i << " not done";
        if (i == 2 && !driver.Key("w", false)) return ::testing::AssertionFailure() << "the held key never came up";
    }

    // The keys go to the focused window; each is held from a still picture until it moves.
    if (!WindowCommand("focus") || !WaitUntil([] {
            const std::optional<WindowState> window = FindWindow();
            return window && window->focused;
        }, 20s, 10ms))
        return ::testing::AssertionFailure() << "the window did not get the focus";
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
    if (!WindowCommand("kill")) return ::testing::AssertionFailure() << "sway refused the close request";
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

TEST(WaylandLifeCycle, EveryRunClosesPromptlyWithoutErrors) {
    double slowest = 0;
    long cycles = 0;
    const auto start = Clock::now();
    for (; cycles < cycleCount; ++cycles) {
        double closeSeconds = 0;
        const ::testing::AssertionResult result = Cycle(closeSeconds);
        ASSERT_TRUE(result) << "cycle " << cycles + 1;
        slowest = std::max(slowest, closeSeconds);
    }
    std::printf("%ld cycles in %.0f s, each 20 resizes, 5 hide/show, 7 keys held; slowest close %.3f s\n", cycles,
                std::chrono::duration<double>(Clock::now() - start).count(), slowest);
}

}  // namespace
}  // namespace vok::endurance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        std::fprintf(stderr, "usage: %s <wayland_seat_devices> <viewer> [--cycles=N]\n", argv[0]);
        return 2;
    }
    vok::endurance::viewerPath = std::filesystem::absolute(argv[2]).string();
    vok::endurance::cycleCount = vok::endurance::CountOption(argc, argv, "cycles", 20);
    const vok::testing::wayland::SeatDevices devices(argv[1]);
    if (!devices.Ready()) {
        std::fprintf(stderr, "no virtual pointer and keyboard on the compositor's seat\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
