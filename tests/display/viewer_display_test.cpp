// The viewer program in a real window: it shows the mountains, the held keys move and turn
// the camera, a missing mesh leaves a black scene, a close request ends a mesh load that
// would never end, and a missing display fails loudly.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "golden_png.h"
#include "process_support.h"
#include "x11_window_driver.h"
#include "source_path.h"

// Xlib's macros (Status, None, ...) clash with the engine's names: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vok::testing {
namespace {

const char* viewerPath = nullptr;

using namespace std::chrono_literals;
// How often a wait looks again.
constexpr std::chrono::milliseconds kPollInterval = 50ms;
constexpr int kWidth = 720, kHeight = 480;

// The viewer as a child process, standard error on a pipe, with `unset` removed from its
// environment, in `directory` ("" for this one).
class ViewerProcess {
public:
    explicit ViewerProcess(const char* unset = nullptr, const std::string& directory = "") {
        std::vector<std::string> environment;
        if (unset != nullptr) environment.push_back(std::string(unset) + "=");
        const StartedChild child = StartChild(viewerPath, environment, directory, STDERR_FILENO);
        pid = child.pid;
        errors = child.output;
    }

    ~ViewerProcess() { StopChild(pid, errors); }

    bool Ended() {
        ReadErrors();
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        return pid <= 0;
    }

    // The exit code, or -1 if the program is still running after `timeout`.
    int WaitForExit(std::chrono::milliseconds timeout) {
        WaitUntil([this] { return Ended(); }, timeout, kPollInterval);
        ReadErrors();
        return pid <= 0 ? exitCode : -1;
    }

    bool HasWritten(const std::string& text) {
        ReadErrors();
        return standardError.find(text) != std::string::npos;
    }

    // True while the program has `path` open, or waits in opening it as a named pipe
    // without a writer.
    bool IsReading(const std::string& path) const {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path target = fs::canonical(path, error);
        const fs::path process = "/proc/" + std::to_string(pid);
        for (const auto& fd : fs::directory_iterator(process / "fd", error))
            if (fs::read_symlink(fd.path(), error) == (target.empty() ? fs::path(path) : target)) return true;
        for (const auto& task : fs::directory_iterator(process / "task", error)) {
            std::ifstream channel(task.path() / "wchan");
            std::string waitingIn;
            if (channel >> waitingIn && waitingIn == "wait_for_partner") return true;
        }
        return false;
    }

    std::string standardError;
    int exitCode = -1;

private:
    void ReadErrors() {
        char buffer[512];
        ssize_t n;
        while ((n = read(errors, buffer, sizeof buffer)) > 0) standardError.append(buffer, std::size_t(n));
    }

    pid_t pid = -1;
    int errors = -1;
};

// A canvas as the window shows it: one grey level per canvas pixel, read from the top-left
// window pixel of its 2 x 2 block; -1 where the pixel is not grey.
struct Canvas {
    std::vector<int> grey;
    int At(int x, int y) const { return grey[std::size_t(y) * kWidth + std::size_t(x)]; }
    bool operator==(const Canvas& other) const { return grey == other.grey; }
};

// The canvas in a window picture of 1440 x 960; empty when the picture is not that.
Canvas CanvasOf(const Picture& shown) {
    Canvas canvas;
    if (shown.width != 2 * kWidth || shown.height != 2 * kHeight) return canvas;
    canvas.grey.reserve(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = shown.At(2 * x, 2 * y);
            const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
            canvas.grey.push_back(r == g && g == b ? r : -1);
        }
    }
    return canvas;
}

class ViewerWindow {
public:
    ViewerWindow() {
        XInitThreads();
        display = XOpenDisplay(nullptr);
    }
    ~ViewerWindow() {
        if (display != nullptr) XCloseDisplay(display);
    }

    // Waits for the viewer's window to be shown at 1440 x 960.
    bool Find(ViewerProcess& viewer) {
        return WaitUntil(
                   [&] {
                       window = FindShown();
                       return window != 0 || viewer.Ended();
                   },
                   20s, kPollInterval) &&
               window != 0;
    }

    // The driver of the window that Find found.
    X11WindowDriver& Driver() {
        if (!driver || driverWindow != window) driver.emplace(display, window), driverWindow = window;
        return *driver;
    }

    // The picture once it has stopped changing. With `drawn`, a picture that is all black
    // (no frame shown yet) does not count.
    Canvas Settled(bool drawn = false) {
        return CanvasOf(Driver().Settled([drawn](const Picture& shown) {
            return !drawn || std::any_of(shown.rgb.begin(), shown.rgb.end(), [](uint32_t p) { return p != 0; });
        }));
    }

    // What a window manager sends for the close button.
    void Close() const { SendDeleteWindow(display, window); }

    Display* display = nullptr;
    ::Window window = 0;

private:
    std::optional<X11WindowDriver> driver;
    ::Window driverWindow = 0;

    // A top-level engine window, shown at 1440 x 960.
    ::Window FindShown() const {
        return FindEngineWindow(display, DefaultRootWindow(display), false, [&](XWindowId candidate) {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, candidate, &attributes) && attributes.map_state == IsViewable &&
                   attributes.width == 2 * kWidth && attributes.height == 2 * kHeight;
        });
    }
};

// Window rows 600 to 607, across the landscape: any motion of the camera changes them.
Picture Band(WindowDriver& driver) { return driver.CaptureArea(0, 600, 2 * kWidth, 8); }

// Mean grey difference between `after` and `before` seen through `map`, which gives for an
// `after` pixel the `before` pixel it came from; pixels mapped off the canvas do not count.
double Mismatch(const Canvas& before, const Canvas& after, int rowFrom,
                const std::function<bool(int, int, int&, int&)>& map) {
    double sum = 0;
    long count = 0;
    for (int y = rowFrom; y < kHeight; y += 2) {
        for (int x = 0; x < kWidth; x += 2) {
            int sx = 0, sy = 0;
            if (!map(x, y, sx, sy) || sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) continue;
            sum += std::abs(after.At(x, y) - before.At(sx, sy));
            ++count;
        }
    }
    return count > kWidth * kHeight / 16 ? sum / double(count) : 1e9;
}

// The horizontal (or vertical) offset by which the picture moved, up to where too little of
// the picture overlaps to tell (about 450 pixels across, 360 up or down): a turn held on a
// busy machine can move it far before the picture shows it.
int BestShift(const Canvas& before, const Canvas& after, bool horizontal) {
    int best = 0;
    double bestMismatch = 1e18;
    for (int s = -480; s <= 480; s += 2) {
        const double m = Mismatch(before, after, horizontal ? kHeight / 3 : 0, [&](int x, int y, int& sx, int& sy) {
            sx = horizontal ? x - s : x;
            sy = horizontal ? y : y - s;
            return true;
        });
        if (m < bestMismatch) bestMismatch = m, best = s;
    }
    return best;
}

// The factor by which the picture grew about the point straight ahead.
double BestZoom(const Canvas& before, const Canvas& after) {
    double best = 1;
    double bestMismatch = 1e18;
    for (double k = 0.6; k <= 1.7; k += 0.02) {
        const double m = Mismatch(before, after, 0, [&](int x, int y, int& sx, int& sy) {
            sx = int(std::lround(kWidth / 2 + (x - kWidth / 2) / k));
            sy = int(std::lround(kHeight / 2 + (y - kHeight / 2) / k));
            return true;
        });
        if (m < bestMismatch) bestMismatch = m, best = k;
    }
    return best;
}

TEST(ViewerDisplay, ShowsTheMountainsAndTheHeldKeysMoveTheCamera) {
    ASSERT_NE(viewerPath, nullptr) << "usage: viewer_display_tests <path of viewer>";
    ViewerProcess viewer;
    ViewerWindow window;
    ASSERT_NE(window.display, nullptr) << "no X display";
    ASSERT_TRUE(window.Find(viewer)) << "no viewer window; exit code " << viewer.exitCode << ", "
                                     << viewer.standardError;
    Canvas shown = window.Settled(true);
    ASSERT_EQ(shown.grey.size(), std::size_t(kWidth) * kHeight);

    // Grey levels 51 to 255 on black; the landscape covers the lower half and more.
    std::size_t land = 0, lowerLand = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int g = shown.At(x, y);
            ASSERT_TRUE(g == 0 || (g >= 51 && g <= 255)) << x << "," << y << ": " << g;
            land += g != 0;
            lowerLand += g != 0 && y >= kHeight / 2;
        }
    }
    EXPECT_GT(land, std::size_t(kWidth * kHeight * 55 / 100));
    EXPECT_GT(lowerLand, std::size_t(kWidth * kHeight / 2 * 99 / 100));

    // Before any key, the window shows the frame the headless pipeline draws.
    Surface golden;
    ASSERT_TRUE(ReadPng(SourcePath("tests/golden/mountains_first_frame.png"), golden));
    std::size_t differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) differing += shown.At(x, y) != golden.GetPixel(x, y).r;
    EXPECT_EQ(differing, 0u);

    window.Driver().Focus();
    // Each key is held until the picture moves, then the settled picture is compared
    // with the one before: measure how it moved, and check the direction.
    enum Motion { Vertical, Horizontal, Zoom };
    struct Step {
        const char* name;
        const char* key;
        Motion motion;
        int sign;
        // Held over this many changes of the band: a turn moves the picture fast, a walk
        // makes it grow slowly.
        int changes;
    };
    const Step steps[] = {
        {"Up arrow raises the camera: the picture moves down", "Up", Vertical, 1, 3},
        {"Down arrow lowers it: the picture moves up", "Down", Vertical, -1, 3},
        {"Left arrow moves the camera left: the picture moves right", "Left", Horizontal, 1, 3},
        {"Right arrow moves it right: the picture moves left", "Right", Horizontal, -1, 3},
        {"A turns left: the picture moves right", "a", Horizontal, 1, 1},
        {"D turns right: the picture moves left", "d", Horizontal, -1, 1},
        {"W walks forward: the picture grows", "w", Zoom, 1, 6},
        {"S walks back: the picture shrinks", "s", Zoom, -1, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Held until a band across the landscape has changed: the band is read quickly, so
        // the camera has moved only a little further when the key comes up.
        Picture band = Band(window.Driver());
        int changes = 0;
        EXPECT_TRUE(window.Driver().HoldUntil({step.key}, [&] {
            Picture now = Band(window.Driver());
            if (!now.Empty() && now != band) ++changes, band = std::move(now);
            return changes >= step.changes;
        })) << "the picture did not move";
        const Canvas moved = window.Settled();
        EXPECT_FALSE(moved == shown);
        if (step.motion == Zoom) {
            const double k = BestZoom(shown, moved);
            EXPECT_GT((k - 1) * step.sign, 0.01) << "grew by " << k;
        } else {
            const int s = BestShift(shown, moved, step.motion == Horizontal);
            EXPECT_GT(s * step.sign, 0) << "moved by " << s;
        }
        shown = moved;
    }

    window.Close();
    EXPECT_EQ(viewer.WaitForExit(20s), 0);
    EXPECT_EQ(viewer.standardError, "");
}

TEST(ViewerDisplay, AMissingMeshWarnsOnceAndTheSceneStaysBlackButForWhy) {
    ASSERT_NE(viewerPath, nullptr);
    // A copy of the viewer in a folder of its own: the mesh is neither in the working
    // folder nor beside the program, the two places the viewer looks.
    const std::filesystem::path alone = std::filesystem::path(::testing::TempDir()) / "viewer_without_mesh";
    std::filesystem::remove_all(alone);
    std::filesystem::create_directories(alone);
    std::filesystem::copy_file(viewerPath, alone / "viewer");
    const std::string copy = (alone / "viewer").string();
    const char* original = viewerPath;
    viewerPath = copy.c_str();
    ViewerProcess viewer(nullptr, alone.string());
    viewerPath = original;
    ViewerWindow window;
    ASSERT_TRUE(window.Find(viewer)) << "no viewer window; exit code " << viewer.exitCode;
    // The warning says that the mesh was looked for; the scene is drawn without it.
    EXPECT_TRUE(WaitUntil([&] { return viewer.Ended() || viewer.HasWritten("objs/mountains.obj"); }, 20s, kPollInterval))
        << viewer.standardError;
    const Canvas shown = window.Settled();
    ASSERT_FALSE(shown.grey.empty());
    // Black, but for the line at the foot of the canvas that says why.
    const std::size_t foot = std::size_t(kWidth) * std::size_t(kHeight - 40);
    for (std::size_t at = 0; at < foot; ++at) ASSERT_EQ(shown.grey[at], 0);
    EXPECT_NE(std::count(shown.grey.begin() + std::ptrdiff_t(foot), shown.grey.end(), 255), 0);
    window.Close();
    EXPECT_EQ(viewer.WaitForExit(20s), 0);
    EXPECT_EQ(std::count(viewer.standardError.begin(), viewer.standardError.end(), '\n'), 1)
        << viewer.standardError;
    EXPECT_NE(viewer.standardError.find("objs/mountains.obj"), std::string::npos) << viewer.standardError;
}

TEST(ViewerDisplay, ACloseRequestEndsAMeshLoadThatWouldNeverEnd) {
    ASSERT_NE(viewerPath, nullptr);
    struct EndlessMesh {
        const char* name;
        std::function<bool(const std::string& path)> make;
    };
    const EndlessMesh meshes[] = {
        // Opening it waits for a writer that never comes.
        {"a named pipe without a writer", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
        // Bytes without end, and never a line feed.
        {"/dev/zero", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }},
    };
    for (const EndlessMesh& mesh : meshes) {
        SCOPED_TRACE(mesh.name);
        char folder[] = "/tmp/viewer_endless_mesh_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string objs = std::string(folder) + "/objs";
        const std::string path = objs + "/mountains.obj";
        ASSERT_EQ(mkdir(objs.c_str(), 0700), 0);
        ASSERT_TRUE(mesh.make(path));
        {
            ViewerProcess viewer(nullptr, folder);
            ViewerWindow window;
            ASSERT_TRUE(window.Find(viewer)) << "no viewer window; exit code " << viewer.exitCode;
            ASSERT_TRUE(WaitUntil([&] { return viewer.Ended() || viewer.IsReading(path); }, 20s, kPollInterval))
                << "the viewer never began the load";
            ASSERT_FALSE(viewer.Ended());
            const auto closed = std::chrono::steady_clock::now();
            window.Close();
            const int exitCode = viewer.WaitForExit(20s);
            const double waited =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closed).count();
            EXPECT_EQ(exitCode, 0) << viewer.standardError;
            // The time is what is tested: the close must end the load, which would otherwise
            // go on for ever. On a quiet machine it ends within a few frames (well under
            // 100 ms); with every core busy it has taken near a second, so the bound leaves
            // room for a loaded machine and still tells an end from a hang.
            EXPECT_LT(waited, 5000.0);
            std::printf("[ %s ] %s %.0f ms after the close request\n", mesh.name,
                        exitCode == -1 ? "still running" : "ended", waited);
        }
        unlink(path.c_str());
        rmdir(objs.c_str());
        rmdir(folder);
    }
}

TEST(ViewerDisplay, WithoutADisplayItFailsWithOneLine) {
    ASSERT_NE(viewerPath, nullptr);
    ViewerProcess viewer("DISPLAY");
    EXPECT_NE(viewer.WaitForExit(20s), 0);
    EXPECT_NE(viewer.WaitForExit(0ms), -1) << "still running";
    EXPECT_EQ(std::count(viewer.standardError.begin(), viewer.standardError.end(), '\n'), 1)
        << viewer.standardError;
}

}  // namespace
}  // namespace vok::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Absolute, since one test starts the viewer from another directory.
    static char path[4096];
    if (argc > 1 && realpath(argv[1], path) != nullptr) vok::testing::viewerPath = path;
    return RUN_ALL_TESTS();
}
