// The viewer, built with ThreadSanitizer, draws frames in its window while this process
// floods it with input: keys held and released, pointer moves, buttons, wheel notches,
// focus changes and resizes. Its window thread and engine thread must race on nothing:
// a report ends it with a non-zero code (halt_on_error) and the report on standard error.
//
//   endurance_threads_tests <viewer> --frames=10000 --events=50000 --resizes=200
// (tools/threads-long.sh builds the ThreadSanitizer build and runs that on a display).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "endurance_support.h"
#include "endurance_x11.h"

#include <X11/keysym.h>

namespace vok::endurance {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string viewerPath;
long frameTarget = 300;
long eventTarget = 1500;
long resizeTarget = 20;

// The viewer's window without a window manager: at (30, 30), never smaller than this.
constexpr int kLeft = 30, kTop = 30, kSmallWidth = 800, kSmallHeight = 600;

const unsigned long kKeys[] = {XK_w, XK_a, XK_s, XK_d, XK_Up, XK_Down, XK_Left, XK_Right, XK_space, XK_F1};

// One batch of input, counted in events: two keys held while the pointer moves, a button
// clicks and the wheel turns, then released.
long InjectBatch(XSession& x, long round) {
    long events = 0;
    const unsigned long first = kKeys[round % 10], second = kKeys[(round * 7 + 3) % 10];
    x.Key(first, true);
    x.Key(second, true);
    events += 2;
    for (int i = 0; i < 12; ++i) {
        x.MovePointer(kLeft + int((round * 37 + i * 61) % kSmallWidth), kTop + int((round * 53 + i * 29) % kSmallHeight));
        ++events;
    }
    const unsigned int button = 1 + unsigned(round % 3);
    x.Button(button, true);
    x.Button(button, false);
    x.Button(round % 2 == 0 ? 4 : 5, true);
    x.Button(round % 2 == 0 ? 4 : 5, false);
    events += 4;
    x.Sync();
    // Held across at least one frame.
    std::this_thread::sleep_for(2ms);
    x.Key(first, false);
    x.Key(second, false);
    events += 2;
    x.Sync();
    return events;
}

TEST(ViewerThreads, FloodOfInputAndResizesRacesNothing) {
    XSession x;
    Process viewer(viewerPath, std::filesystem::current_path());
    unsigned long window = 0;
    WaitUntil(
        [&] {
            window = x.FindViewer();
            return viewer.Ended() || (window != 0 && FramesInTitle(x.Title(window)) > 0);
        },
        120s);
    ASSERT_FALSE(viewer.Ended()) << "exit code " << viewer.exitCode << "\n" << viewer.standardError;
    ASSERT_NE(window, 0u) << "no titled viewer window";

    x.SelectTitleChanges(window);
    x.MovePointer(kLeft + 100, kTop + 100);
    x.Focus(window);
    long frames = 0, events = 0, resizes = 0, focusChanges = 0;
    // Input and resizes keep pace with the frames, spread over the whole run: a flood
    // faster than that would only starve the viewer of the CPU.
    long lastCount = 0;
    auto lastTitle = Clock::now();
    const auto start = lastTitle;
    for (long round = 0; frames < frameTarget || events < eventTarget || resizes < resizeTarget;) {
        x.DrainTitleChanges(window, [&](const std::string& title) {
            lastCount = FramesInTitle(title);
            frames += lastCount;
            lastTitle = Clock::now();
        });
        ASSERT_FALSE(viewer.Ended()) << "after " << frames << " frames and " << events << " events: exit code "
                                     << viewer.exitCode << "\n" << viewer.standardError;
        const double sinceTitle = std::min(1.0, std::chrono::duration<double>(Clock::now() - lastTitle).count());
        const double progress = std::min(1.0, (double(frames) + double(lastCount) * sinceTitle) / double(frameTarget));
        bool injected = false;
        if (double(events) < double(eventTarget) * progress + 1) {
            events += InjectBatch(x, round++);
            injected = true;
            if (round % 50 == 25) {
                // Focus away with a key held: the engine releases every input.
                x.Key(XK_w, true);
                x.Focus(x.Root());
                x.Key(XK_w, false);
                x.Focus(window);
                events += 2;
                ++focusChanges;
            }
        }
        if (double(resizes) < double(resizeTarget) * progress) {
            const bool small = resizes % 2 == 0;
            x.Resize(window, small ? kSmallWidth + int(resizes % 7) * 10 : 1440, small ? kSmallHeight : 960);
            ++resizes;
            injected = true;
        }
        if (!injected) std::this_thread::sleep_for(5ms);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%ld frames in %.0f s while %ld input events, %ld resizes and %ld focus changes were injected\n",
                frames, seconds, events, resizes, focusChanges);

    x.SendDeleteWindow(window);
    EXPECT_EQ(viewer.WaitForExit(60s), 0);
    EXPECT_EQ(viewer.standardError.find("ThreadSanitizer"), std::string::npos) << viewer.standardError;
}

}  // namespace
}  // namespace vok::endurance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s <viewer> [--frames=N] [--events=N] [--resizes=N]\n", argv[0]);
        return 2;
    }
    using namespace vok::endurance;
    viewerPath = std::filesystem::absolute(argv[1]).string();
    frameTarget = CountOption(argc, argv, "frames", frameTarget);
    eventTarget = CountOption(argc, argv, "events", eventTarget);
    resizeTarget = CountOption(argc, argv, "resizes", resizeTarget);
    return RUN_ALL_TESTS();
}
