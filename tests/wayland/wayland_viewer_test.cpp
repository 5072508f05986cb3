// The viewer program on the private compositor: the mountains of the golden first frame at
// 2 x 2, held keys moving the camera the right way, the title, letterboxing after a resize,
// a clean exit on a close request, and one line with exit code 1 when it cannot start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <wayland-server.h>

#include "golden_png.h"
#include "wayland_session.h"

namespace vok::testing {
namespace {

using namespace std::chrono_literals;
using wayland::Box;
using wayland::FindWindow;
using wayland::Program;
using wayland::WindowState;

std::string viewerPath;
constexpr int kWidth = 720, kHeight = 480;
const std::string kTitlePrefix = "Jorvel's kestrum - 3D Engine - FPS: ";

// A canvas as the window shows it: the top-left window pixel of each 2 x 2 block.
struct Canvas {
    std::vector<uint32_t> pixels;
    int Grey(int x, int y) const { return int(pixels[std::size_t(y) * kWidth + std::size_t(x)] & 255); }
    bool operator==(const Canvas& other) const { return pixels == other.pixels; }
};

// The canvas in a window picture of 1440 x 960; empty when the picture is not that.
Canvas CanvasOf(const Picture& shown) {
    Canvas canvas;
    if (shown.width != 2 * kWidth || shown.height != 2 * kHeight) return canvas;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) canvas.pixels.push_back(shown.At(2 * x, 2 * y));
    return canvas;
}

// The picture once it has stopped changing for `still` (a second at least: the compositor
// shows the viewer's frames later than they are drawn) and something was drawn.
Canvas Settled(WindowDriver& driver, std::chrono::milliseconds still = 1s) {
    return CanvasOf(driver.Settled(
        [](const Picture& shown) {
            return std::any_of(shown.rgb.begin(), shown.rgb.end(), [](uint32_t p) { return p != 0; });
        },
        std::max<std::chrono::milliseconds>(still, 1s)));
}

// Three of the viewer's frames at the rate its title shows (at least a second): how long a
// picture must stay the same to be still, when frames on a busy machine come seconds apart.
std::chrono::milliseconds ThreeFrames() {
    const std::optional<WindowState> window = FindWindow();
    const std::size_t at = window ? window->title.rfind("FPS: ") : std::string::npos;
    const int rate = at == std::string::npos ? 0 : std::atoi(window->title.c_str() + at + 5);
    return std::max<std::chrono::milliseconds>(1s, std::chrono::milliseconds(rate > 0 ? 3000 / rate : 3000));
}

// The viewer's window once it is shown with its frame count in the title.
std::optional<WindowState> WaitForViewer(Program& viewer) {
    std::optional<WindowState> window;
    WaitUntil(
        [&] {
            window = FindWindow();
            return viewer.Ended() || (window && window->title.rfind(kTitlePrefix, 0) == 0);
        },
        30s, 50ms);
    return window && window->title.rfind(kTitlePrefix, 0) == 0 ? window : std::nullopt;
}

// Lines of canvas pixels as grey levels, read quickly: six rows of window rows 560 to 640,
// across the landscape (`across`), or the column through the middle, where the picture
// grows about its centre (canvas row 240) as the camera walks. Empty when they could not
// be read.
using Greys = std::vector<std::vector<int>>;
Greys ReadLines(WindowDriver& driver, bool across) {
    Greys lines;
    if (!across) {
        const Picture column = driver.CaptureArea(kWidth, 0, 1, 2 * kHeight);
        std::vector<int> grey;
        for (std::size_t i = 0; i < column.rgb.size(); i += 2) grey.push_back(int(column.rgb[i] & 255));
        if (!grey.empty()) lines.push_back(grey);
        return lines;
    }
    const Picture band = driver.CaptureArea(0, 560, 2 * kWidth, 81);
    if (band.rgb.size() != std::size_t(2 * kWidth) * 81) return lines;
    for (std::size_t row = 0; row <= 80; row += 16) {
        std::vector<int> grey;
        for (std::size_t x = 0; x < std::size_t(2 * kWidth); x += 2) grey.push_back(int(band.rgb[row * 2 * kWidth + x] & 255));
        lines.push_back(grey);
    }
    return lines;
}

// Mean grey difference between `after` and `before` seen through `from`, which gives for
// each index of `after` the index of `before` it came from; 1e9 with under 120 in common.
double LineMismatch(const std::vector<int>& before, const std::vector<int>& after,
                    const std::function<long(long)>& from) {
    double sum = 0;
    long count = 0;
    for (long i = 0; i < long(after.size()); ++i) {
        const long j = from(i);
        if (j < 0 || j >= long(before.size())) continue;
        sum += std::abs(after[std::size_t(i)] - before[std::size_t(j)]);
        ++count;
    }
    return count >= 120 ? sum / double(count) : 1e9;
}

// The offset, of at most 45% of a line's length, by which every line moved from `before`
// to `after`, matched together. `clear` (if given) tells whether that offset stands out:
// its mismatch under a third of the mean over all offsets, and under two thirds of the best
// mismatch the other way. A landscape has look-alike stretches, so a single line that moved
// far can match some stretch as well as the true one, often on the wrong side; several rows
// at once seldom do.
int LineShift(const Greys& before, const Greys& after, bool* clear = nullptr) {
    int best = 0;
    double bestMismatch = 1e18, bestOtherWay[2] = {1e18, 1e18}, sum = 0;
    long counted = 0;
    if (clear != nullptr) *clear = false;
    if (before.size() != after.size() || before.empty() || before[0].empty()) return 0;
    const int range = int(before[0].size()) * 45 / 100;
    for (int s = -range; s <= range; ++s) {
        double m = 0;
        for (std::size_t r = 0; r < before.size(); ++r)
            m += LineMismatch(before[r], after[r], [s](long i) { return i - s; }) / double(before.size());
        if (m >= 1e9) continue;
        sum += m;
        ++counted;
        if (m < bestMismatch) bestMismatch = m, best = s;
        if (s != 0) bestOtherWay[s > 0] = std::min(bestOtherWay[s > 0], m);
    }
    // Lines of one colour match at every offset: they show no motion.
    if (counted == 0 || sum == 0) return 0;
    const double otherWay = best == 0 ? bestMismatch : bestOtherWay[best < 0];
    if (clear != nullptr)
        *clear = counted > 0 && bestMismatch < sum / double(counted) / 3 && bestMismatch < otherWay * 2 / 3;
    return best;
}

// The factor by which the column grew about canvas row 240.
double LineZoom(const Greys& beforeLines, const Greys& afterLines) {
    double best = 1, bestMismatch = 1e18;
    if (beforeLines.size() != 1 || afterLines.size() != 1) return best;
    const std::vector<int>& before = beforeLines[0];
    const std::vector<int>& after = afterLines[0];
    if (before.size() != after.size() || before.empty()) return best;
    for (double k = 0.6; k <= 1.7; k += 0.02) {
        const double m = LineMismatch(before, after, [k](long i) { return std::lround(kHeight / 2 + (i - kHeight / 2) / k); });
        if (m < bestMismatch) bestMismatch = m, best = k;
    }
    return best;
}

TEST(WaylandViewer, ShowsTheGoldenFirstFrameAndHeldKeysMoveTheCamera) {
    Program viewer(viewerPath);
    const std::optional<WindowState> window = WaitForViewer(viewer);
    ASSERT_TRUE(window.has_value()) << "no titled viewer window; exit code " << viewer.exitCode << ", "
                                    << viewer.standardError;
    EXPECT_EQ(window->content.width, 2 * kWidth);
    EXPECT_EQ(window->content.height, 2 * kHeight);

    // Before any key, the window shows the frame the headless pipeline draws.
    wayland::WaylandWindowDriver driver;
    Canvas shown = Settled(driver);
    ASSERT_EQ(shown.pixels.size(), std::size_t(kWidth) * kHeight);
    Surface golden;
    ASSERT_TRUE(ReadPng("tests/golden/mountains_first_frame.png", golden));
    Surface actual(kWidth, kHeight);
    std::size_t differing = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = shown.pixels[std::size_t(y) * kWidth + std::size_t(x)];
            const Rgba colour(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
            actual.SetPixel(x, y, colour);
            const Rgba expected = golden.GetPixel(x, y);
            differing += colour.r != expected.r || colour.g != expected.g || colour.b != expected.b;
        }
    }
    if (differing != 0) {
        const std::string written = ::testing::TempDir() + "mountains_first_frame_wayland_actual.png";
        WritePng(written, actual);
        ADD_FAILURE() << differing << " pixels differ from tests/golden/mountains_first_frame.png; shown: " << written;
    }

    // Each key is held until a line of the picture shows it moved, and the direction is
    // read from that first line: on a busy machine the camera goes on moving for a frame
    // that can last a second, further than the whole settled picture can be matched
    // against the one before. Neighbouring steps move along different lines, so that a
    // frame of the step before that comes late is not read as this one's motion; each
    // move is undone before the turns, which come last, so that the camera is never so
    // close to a slope that one face fills the lines.
    enum Motion { Vertical, Horizontal, Zoom, Turn };
    struct Step {
        const char* name;
        const char* key;
        Motion motion;
        int sign;
    };
    const Step steps[] = {
        {"Up arrow raises the camera: the picture moves down", "Up", Vertical, 1},
        {"Left arrow moves the camera left: the picture moves right", "Left", Horizontal, 1},
        {"W walks forward: the picture grows", "w", Zoom, 1},
        {"Down arrow lowers it: the picture moves up", "Down", Vertical, -1},
        {"Right arrow moves it right: the picture moves left", "Right", Horizontal, -1},
        {"S walks back: the picture shrinks", "s", Zoom, -1},
        {"A turns left: the picture moves right", "a", Turn, 1},
        {"D turns right: the picture moves left", "d", Turn, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const bool across = step.motion == Horizontal || step.motion == Turn;
        // A motion is read from the first lines that show it, if it is small enough to
        // match (the lines moved by under 45% of their length to a clearly best offset, or
        // grew within the search's range); a frame that took seconds moves them further (a
        // turn is 917 pixels a second), and the press is made again.
        bool measured = false;
        std::string attempts;  // what each press showed, for the failure message
        for (int attempt = 0; attempt < 10 && !measured; ++attempt) {
            // Held until a line of the picture shows a motion: the line is read quickly,
            // so the camera has moved only a little further when the key comes up.
            const Greys still = ReadLines(driver, across);
            Greys firstMoved;
            const auto pressed = std::chrono::steady_clock::now();
            EXPECT_TRUE(driver.HoldUntil({step.key}, [&] {
                const Greys now = ReadLines(driver, across);
                const bool moved = step.motion == Zoom ? std::abs(LineZoom(still, now) - 1) > 0.01
                                                       : std::abs(LineShift(still, now)) >= 2;
                if (moved) firstMoved = now;
                return moved;
            })) << "the picture did not move";
            // Still for three times as long as the press took to show: on a busy machine a
            // frame can take longer than a second, and a picture that stays for one frame
            // is not still.
            const Canvas moved = Settled(
                driver, std::max(ThreeFrames(), 3 * std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now() - pressed)));
            // A line read while the compositor repaints can show a motion that the settled
            // picture does not: nothing moved, and the press is made again.
            const bool unchanged = moved == shown;
            shown = moved;
            if (unchanged) {
                attempts += " unchanged;";
                continue;
            }
            if (step.motion == Zoom) {
                const double k = LineZoom(still, firstMoved);
                attempts += " grew by " + std::to_string(k) + ";";
                if (k < 0.62 || k > 1.68) continue;
                measured = true;
                EXPECT_GT((k - 1) * step.sign, 0.01) << "the column grew by " << k;
            } else {
                bool clear = false;
                const int s = LineShift(still, firstMoved, &clear);
                attempts += " moved by " + std::to_string(s) + (clear ? ";" : " (unclear);");
                if (!clear) continue;
                measured = true;
                EXPECT_GT(s * step.sign, 0) << "the line moved by " << s;
            }
        }
        EXPECT_TRUE(measured) << "every press moved the picture too far to measure:" << attempts;
    }

    ASSERT_TRUE(wayland::WindowCommand("kill"));
    EXPECT_EQ(viewer.WaitForExit(20s), 0);
    EXPECT_EQ(viewer.standardError, "");
}

// The rows `first` to `last` of `pixels` (`width` wide): how many pixels are not black.
std::size_t Lit(const std::vector<uint32_t>& pixels, int width, int first, int last) {
    std::size_t lit = 0;
    for (int y = first; y <= last; ++y)
        for (int x = 0; x < width; ++x) lit += pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0;
    return lit;
}

// At 1000 x 700 the 3 : 2 picture is 1000 x 666, with black bars of 17 rows above and below
// (the sky is black too: the landscape's lowest row shows where the picture ends).
TEST(WaylandViewer, AResizedWindowLetterboxesThePicture) {
    Program viewer(viewerPath);
    ASSERT_TRUE(WaitForViewer(viewer).has_value()) << viewer.standardError;
    ASSERT_TRUE(wayland::WindowCommand("resize set 1000 700"));
    std::vector<uint32_t> shown;
    const bool letterboxed = WaitUntil(
        [&] {
            const std::optional<WindowState> window = FindWindow();
            if (!window || window->content.width != 1000 || window->content.height != 700) return false;
            shown = wayland::CaptureOutput(window->content);
            return !shown.empty() && Lit(shown, 1000, 683, 699) == 0 && Lit(shown, 1000, 682, 682) > 900;
        },
        15s);
    EXPECT_TRUE(letterboxed) << "no black bar below the picture";
    ASSERT_TRUE(wayland::WindowCommand("kill"));
    EXPECT_EQ(viewer.WaitForExit(20s), 0);
    EXPECT_EQ(viewer.standardError, "");
}

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Start-up failures end the viewer with 1 and one line that says what to do.
TEST(WaylandViewer, WithoutACompositorOrEglItExitsWithOneAndSaysWhy) {
    {
        SCOPED_TRACE("no compositor");
        Program viewer(viewerPath, {}, {"KESTRUM_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-nonexistent"});
        EXPECT_EQ(viewer.WaitForExit(20s), 1);
        EXPECT_EQ(viewer.standardError.rfind("kestrum: cannot connect to the Wayland compositor \"wayland-nonexistent\"", 0),
                  0u)
            << viewer.standardError;
        EXPECT_EQ(Lines(viewer.standardError), 1) << viewer.standardError;
    }
    {
        SCOPED_TRACE("no EGL driver");
        Program viewer(viewerPath, {}, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"});
        EXPECT_EQ(viewer.WaitForExit(20s), 1);
        EXPECT_EQ(viewer.standardError.rfind("kestrum: no EGL driver for the Wayland display", 0), 0u)
            << viewer.standardError;
        EXPECT_EQ(Lines(viewer.standardError), 1) << viewer.standardError;
        EXPECT_TRUE(WaitUntil([] { return !FindWindow(); }, 5s)) << "a window stayed";
    }
}

// A compositor of the test's own that offers wl_compositor and nothing else, served on a
// thread until it goes out of scope.
class BareCompositor {
public:
    BareCompositor() : display(wl_display_create()) {
        const char* name = wl_display_add_socket_auto(display);
        if (name != nullptr) socket = name;
        wl_global_create(display, &wl_compositor_interface, 4, nullptr,
                         [](wl_client* client, void*, uint32_t version, uint32_t id) {
                             wl_resource_create(client, &wl_compositor_interface, int(version), id);
                         });
        server = std::thread([this] {
            while (!stop.load()) {
                wl_event_loop_dispatch(wl_display_get_event_loop(display), 20);
                wl_display_flush_clients(display);
            }
        });
    }
    ~BareCompositor() {
        stop = true;
        server.join();
        wl_display_destroy(display);
    }
    std::string socket;

private:
    wl_display* display;
    std::atomic<bool> stop{false};
    std::thread server;
};

TEST(WaylandViewer, AgainstACompositorWithoutXdgShellItExitsWithOneAndSaysWhy) {
    BareCompositor compositor;
    ASSERT_FALSE(compositor.socket.empty());
    Program viewer(viewerPath, {}, {"WAYLAND_DISPLAY=" + compositor.socket});
    EXPECT_EQ(viewer.WaitForExit(20s), 1);
    EXPECT_EQ(viewer.standardError.rfind("kestrum: the Wayland compositor \"" + compositor.socket +
                                             "\" offers no xdg_wm_base (xdg-shell)", 0),
              0u)
        << viewer.standardError;
    EXPECT_EQ(Lines(viewer.standardError), 1) << viewer.standardError;
}

}  // namespace
}  // namespace vok::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <wayland_seat_devices> <viewer>\n", argv[0]);
        return 2;
    }
    vok::testing::viewerPath = argv[2];
    const vok::testing::wayland::SeatDevices devices(argv[1]);
    if (!devices.Ready()) return 1;
    return RUN_ALL_TESTS();
}
