#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "x11_display_support.h"

#include <X11/keysym.h>

namespace vok::testing {
namespace {

// The viewer binary and its ThreadSanitizer suppressions, from the command line.
std::string viewerPath;
std::string viewerSuppressions;

// The ThreadSanitizer options of this run, with the viewer's own suppressions.
std::string ViewerSanitizerOptions() {
    const char* inherited = std::getenv("TSAN_OPTIONS");
    std::istringstream options(inherited != nullptr ? inherited : "");
    std::string result;
    for (std::string option; options >> option;)
        if (option.compare(0, 13, "suppressions=") != 0) result += option + " ";
    return result + "suppressions=" + viewerSuppressions;
}

// The viewer runs a dozen rounds of keys (each held until the picture moves), pointer moves, buttons, wheel
// notches, resizes and focus changes, and closes cleanly: built with ThreadSanitizer, a
// report ends it with a non-zero code and the report on standard error. Its suppressions
// name Mesa's libraries for races only: ignoring every call from them (called_from_lib)
// hides some of Xlib's lock and unlock calls, which then shows as false lock errors.
TEST(X11ViewerThreads, InjectedInputAndCloseRaceNothing) {
    XConnection x;
    ChildProcess viewer(viewerPath, {"TSAN_OPTIONS=" + ViewerSanitizerOptions()});
    XWindowId window = 0;
    const bool titled = WaitUntil(
        [&] {
            window = x.FindEngineWindow();
            return window != 0 && x.Property(window, "_NET_WM_NAME").find("FPS") != std::string::npos;
        },
        std::chrono::seconds(30));
    if (!titled) {
        const ProcessResult result = viewer.Finish(std::chrono::seconds(1));
        FAIL() << "no titled viewer window; exit code " << result.exitCode << "\n" << result.standardError;
    }
    X11WindowDriver driver(x.get(), window);
    driver.Focus();
    // A key moves the camera, so a held key has been seen once the picture changes. A frame
    // here can take a tenth of a second or more, so the camera goes on for a frame or more
    // after a change is seen, and the moves of each four rounds undo each other only
    // roughly. A view that a move took off the landscape (one colour, where no move can
    // show) is brought back by the opposite move before the next key goes down; turns are
    // the last resort.
    const auto blank = [](const Picture& picture) {
        return picture.Empty() ||
               std::all_of(picture.rgb.begin(), picture.rgb.end(), [&](uint32_t p) { return p == picture.rgb[0]; });
    };
    const auto opposite = [](const std::string& key) -> std::string {
        const std::pair<const char*, const char*> pairs[] = {{"w", "s"}, {"a", "d"}, {"Up", "Down"}, {"Left", "Right"}};
        for (const auto& [one, other] : pairs) {
            if (key == one) return other;
            if (key == other) return one;
        }
        return "a";
    };
    std::string lastKey = "a";
    const auto hold = [&](const char* key) {
        Picture before = driver.Capture();
        if (blank(before)) {
            driver.HoldUntil({opposite(lastKey)}, [&] { return !blank(driver.Capture()); });
            before = driver.Capture();
        }
        for (int turns = 0; blank(before) && turns < 4; ++turns) {
            driver.HoldUntil({"a"}, [&] { return !blank(driver.Capture()); });
            before = driver.Capture();
        }
        ASSERT_FALSE(blank(before)) << "the landscape stayed out of view after " << lastKey;
        lastKey = key;
        EXPECT_TRUE(driver.HoldUntil({key}, [&] {
            const Picture now = driver.Capture();
            return !now.Empty() && now != before;
        })) << key << " moved nothing";
    };
    const char* const moves[4][3] = {{"w", "a", "Up"}, {"s", "d", "Left"}, {"w", "a", "Down"}, {"s", "d", "Right"}};
    for (int round = 0; round < 12; ++round) {
        for (const char* key : moves[round % 4]) hold(key);
        x.MovePointer(30 + 50 * (round % 20), 30 + 30 * (round % 25));
        x.Button(1 + unsigned(round % 3), true);
        x.Button(1 + unsigned(round % 3), false);
        // A notch each way: the wheel sets the walking speed, which stays the same for every
        // round's moves.
        for (const unsigned notch : {round % 2 == 0 ? 4u : 5u, round % 2 == 0 ? 5u : 4u}) {
            x.Button(notch, true);
            x.Button(notch, false);
        }
        if (round % 4 == 1) x.Resize(window, 1000 + 40 * unsigned(round % 5), 700);
        if (round % 4 == 3) x.Resize(window, 1440, 960);
        if (round % 3 == 2) {
            x.Key(XK_s, true);
            x.Focus(x.Root());
            x.Key(XK_s, false);
            x.Focus(window);
        }
    }
    x.SendDeleteWindow(window);
    const ProcessResult result = viewer.Finish(std::chrono::seconds(60));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError.find("ThreadSanitizer"), std::string::npos) << result.standardError;
}

}  // namespace
}  // namespace vok::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <viewer> <viewer's ThreadSanitizer suppressions>\n", argv[0]);
        return 2;
    }
    vok::testing::viewerPath = argv[1];
    vok::testing::viewerSuppressions = argv[2];
    return RUN_ALL_TESTS();
}
