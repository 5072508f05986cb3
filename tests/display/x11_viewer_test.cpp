/*
 * Starts the viewer as a child process and checks it from outside: its title, size and exit code
 * when closed, and its message and exit code 1 when the display or OpenGL cannot be used. Windows
 * are observed through a separate X connection, and messages through the child's standard error.
 * Each test launches its own viewer from the path that main stores before running them.
 */
#include <gtest/gtest.h>

#include <string>

#include "x11_display_support.h"

#include <GL/glx.h>
#undef None
#undef Status
#undef Bool
#undef True
#undef False
#undef Success

namespace vok::testing {
namespace {

// The viewer binary, from the command line.
std::string viewerPath;

// An empty prefix matches at each line start and so counts lines: "a\nb\n" gives 2, as the final
// newline starts no further line, and "" gives 0.
int LinesStartingWith(const std::string& text, const std::string& prefix) {
    int count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, prefix.size(), prefix) == 0) ++count;
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

TEST(X11Viewer, OpensTitlesAndExitsWithZeroWhenClosed) {
    XConnection x;
    ChildProcess viewer(viewerPath);
    XWindowId window = 0;
    const std::string titlePrefix = "Jorvel's kestrum - 3D Engine - FPS: ";
    const bool titled = WaitUntil([&] {
        window = x.FindEngineWindow();
        // The window is looked up again on each poll, and only the title's fixed start is
        // compared, since the text after it varies.
        return window != 0 && x.Property(window, "_NET_WM_NAME").compare(0, titlePrefix.size(), titlePrefix) == 0;
    });
    ASSERT_TRUE(titled) << "no titled viewer window";
    int left = 0, top = 0, width = 0, height = 0;
    x.Geometry(window, left, top, width, height);
    EXPECT_EQ(width, 1440);
    EXPECT_EQ(height, 960);
    x.SendDeleteWindow(window);
    const ProcessResult result = viewer.Finish(std::chrono::seconds(15));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_FALSE(x.Exists(window));
}

TEST(X11Viewer, WithoutADisplayExitsWithOneAndSaysWhy) {
    ChildProcess viewer(viewerPath, {"DISPLAY=:65000"});
    const ProcessResult result = viewer.Finish(std::chrono::seconds(15));
    EXPECT_EQ(result.exitCode, 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(result.standardError.rfind("kestrum: cannot open the X display \":65000\"", 0), 0u) << result.standardError;
    EXPECT_EQ(LinesStartingWith(result.standardError, ""), 1) << result.standardError;
}

TEST(X11Viewer, WithoutUsableOpenGlExitsWithOneAndSaysWhy) {
    XConnection x;
    const char* vendor = glXGetClientString(x.get(), GLX_VENDOR);
    if (vendor == nullptr || std::string(vendor).find("Mesa") == std::string::npos)
        GTEST_SKIP() << "only Mesa's drivers can be hidden from the viewer";
    ChildProcess viewer(viewerPath, {"LIBGL_DRIVERS_PATH=/nonexistent", "LIBGL_ALWAYS_SOFTWARE=1"});
    const ProcessResult result = viewer.Finish(std::chrono::seconds(15));
    EXPECT_EQ(result.exitCode, 1);
    // Mesa's loader adds lines of its own.
    EXPECT_EQ(LinesStartingWith(result.standardError, "kestrum: "), 1) << result.standardError;
    EXPECT_NE(result.standardError.find("OpenGL"), std::string::npos) << result.standardError;
    EXPECT_EQ(x.FindEngineWindow(), 0u);
}

}  // namespace
}  // namespace vok::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has removed its own flags by now: a filter flag plus the viewer's path goes
    // from argc 3 to 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <viewer>\n", argv[0]);
        return 2;
    }
    vok::testing::viewerPath = argv[1];
    return RUN_ALL_TESTS();
}
