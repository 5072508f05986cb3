/*
 * Checks how Renderer_OGL10 opens, presents and closes a WGL context by comparing the calls it
 * makes, in order, with expected lists. Wgl() is shared by the tests: it holds both the switches
 * that decide which calls succeed and the log of calls made. A test resets it, sets its switches,
 * opens the device through Open, then compares the log; clearing the log between steps keeps one
 * step's calls out of the next comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gl_context.h"
#include "renderer_ogl10.h"
#include "wgl_recording.h"

namespace vok::testing {
namespace {

// Only a number to recognise in the log: 0x1234 is 4660, so the first entry reads "GetDC 4660".
const HWND kWindow = reinterpret_cast<HWND>(0x1234);

class ContextWglTest : public ::testing::Test {
protected:
    void SetUp() override { ResetWgl(); }

    Status Open(bool syncToDisplay) {
        NativeWindow window;
        window.window = reinterpret_cast<std::uintptr_t>(kWindow);
        return renderer.OpenDevice({window}, false, syncToDisplay);
    }

    // The log of a complete opening, in order. Tests append to this list or cut it short, so a
    // change to the opening sequence is made here and in the counts of openingCallsMade.
    std::vector<std::string> OpeningCalls() const {
        return {"GetDC " + std::to_string(reinterpret_cast<uintptr_t>(kWindow)), "ChoosePixelFormat", "SetPixelFormat 7",
                "wglCreateContext", "wglMakeCurrent", "wglGetProcAddress wglSwapIntervalEXT"};
    }

    Renderer_OGL10 renderer{WglContextCalls()};
};

TEST_F(ContextWglTest, OpenAsksForADoubleBuffered32BitRgbaFormatWithoutDepth) {
    ASSERT_EQ(Open(false), Status::Succeeded);
    PIXELFORMATDESCRIPTOR expected{};
    expected.nSize = 40;
    expected.nVersion = 1;
    expected.dwFlags = 0x25;
    expected.iPixelType = PFD_TYPE_RGBA;
    expected.cColorBits = 32;
    expected.iLayerType = PFD_MAIN_PLANE;
    ASSERT_EQ(sizeof(expected), 40u);
    // Compares all 40 bytes, so each field not set above, the depth bits among them, has to be
    // zero in the request.
    EXPECT_EQ(std::memcmp(&Wgl().chosenFormat, &expected, sizeof(expected)), 0);
    EXPECT_TRUE(WglContextCalls().isCurrent());
}

// `afterLookUp` follows the opening calls in the log; `present` is the whole log of one Present.
struct SwapRule {
    bool syncToDisplay;
    bool hasSwapInterval;
    std::vector<std::string> afterLookUp;
    std::vector<std::string> present;
};

TEST_F(ContextWglTest, DisplaySyncChoosesBetweenIntervalZeroAndTheCompositorWait) {
    const SwapRule rules[] = {
        {false, true, {"wglSwapIntervalEXT 0"}, {"SwapBuffers"}},
        {false, false, {}, {"SwapBuffers"}},
        {true, true, {}, {"SwapBuffers", "DwmFlush"}},
        {true, false, {}, {"SwapBuffers", "DwmFlush"}},
    };
    for (const SwapRule& rule : rules) {
        SCOPED_TRACE(::testing::Message() << "sync " << rule.syncToDisplay << ", extension " << rule.hasSwapInterval);
        // SetUp runs once for the test, not for each row, so the row resets the log itself, before
        // it sets its own switch.
        ResetWgl();
        Wgl().hasSwapInterval = rule.hasSwapInterval;
        ASSERT_EQ(Open(rule.syncToDisplay), Status::Succeeded);
        std::vector<std::string> expected = OpeningCalls();
        expected.insert(expected.end(), rule.afterLookUp.begin(), rule.afterLookUp.end());
        EXPECT_EQ(Wgl().calls, expected);

        Wgl().calls.clear();
        renderer.Present();
        EXPECT_EQ(Wgl().calls, rule.present);
        // The rows share one renderer, so each closes its device before the next one opens it.
        renderer.CloseDevice();
    }
}

TEST_F(ContextWglTest, FailuresOpenNothingAndPrintOneLine) {
    const struct {
        const char* name;
        int pixelFormat;
        bool createSucceeds;
        bool makeCurrentSucceeds;
        // How many opening calls are made up to and including the one that fails: 2 ends at
        // ChoosePixelFormat, 4 at wglCreateContext, 5 at wglMakeCurrent.
        std::size_t openingCallsMade;
    } rows[] = {
        {"no pixel format", 0, true, true, 2},
        {"no context", 7, false, true, 4},
        {"not current", 7, true, false, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ResetWgl();
        Wgl().pixelFormat = row.pixelFormat;
        Wgl().createSucceeds = row.createSucceeds;
        Wgl().makeCurrentSucceeds = row.makeCurrentSucceeds;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Open(false), Status::Failed);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // rfind from position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(printed.rfind("kestrum: ", 0), 0u) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;

        std::vector<std::string> expected = OpeningCalls();
        expected.resize(row.openingCallsMade);
        // A context that could not be made current is deleted again.
        if (!row.makeCurrentSucceeds) expected.push_back("wglDeleteContext");
        EXPECT_EQ(Wgl().calls, expected);
        EXPECT_FALSE(WglContextCalls().isCurrent());

        // Nothing was opened, so presenting and closing touch nothing.
        Wgl().calls.clear();
        renderer.Present();
        EXPECT_EQ(renderer.CloseDevice(), Status::Succeeded);
        EXPECT_TRUE(Wgl().calls.empty());
    }
}

TEST_F(ContextWglTest, CloseDeletesTheCurrentContextAndLaterFreesDoNothing) {
    ASSERT_EQ(Open(false), Status::Succeeded);
    Wgl().calls.clear();
    EXPECT_EQ(renderer.CloseDevice(), Status::Succeeded);
    EXPECT_EQ(Wgl().calls, (std::vector<std::string>{"wglDeleteContext"}));
    EXPECT_FALSE(WglContextCalls().isCurrent());
    // With no context current, the texture's number still comes back unchanged.
    EXPECT_EQ(renderer.FreeTexture(5), 5u);
}

}  // namespace
}  // namespace vok::testing
