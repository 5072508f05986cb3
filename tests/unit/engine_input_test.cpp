/*
 * Tests how the engine turns window sizes and raw input events into what a program reads in a
 * frame. The geometry tests configure a canvas, apply a window size, and then read the fitted
 * view, the renderer's viewport or the pointer's canvas position. The input tests feed events
 * first and then call DeriveInputStates once for a simulated frame, since that call turns the fed
 * levels and wheel sums into the states read after it. Tests share no engine: each builds its own
 * EngineProbe, and the table-driven ones build a new one for each case.
 */
#include <gtest/gtest.h>

#include "doubles.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

struct ViewCase {
    int32_t width, height;
    bool wholePixels;
    Int2 extent, origin;
};

// The 720x480 canvas with 2x2 pixels makes a 3:2 view. In a 1000x1000 window the width limits it:
// 1000 / 1.5 is cut to 666, and half of the remaining 334 gives the top margin 167. With
// wholePixels each axis takes its own whole multiple of the canvas: 1000 holds 720 once and 480
// twice, so the view is 720x960. A width of 700 holds no 720, which leaves a view 0 wide at x 350.
TEST(ApplyWindowSize, FitsTheViewIntoTheClientArea) {
    const ViewCase cases[] = {
        {1440, 960, false, {1440, 960}, {0, 0}},    {1000, 1000, false, {1000, 666}, {0, 167}},
        {2000, 900, false, {1350, 900}, {325, 0}},  {1920, 1080, false, {1620, 1080}, {150, 0}},
        {1001, 1000, false, {1001, 667}, {0, 166}}, {0, 0, false, {0, 0}, {0, 0}},
        {1000, 1000, true, {720, 960}, {140, 20}},  {700, 1000, true, {0, 960}, {350, 20}},
    };
    for (const ViewCase& c : cases) {
        EngineProbe engine;
        ASSERT_EQ(engine.Configure(720, 480, 2, 2, false, false, c.wholePixels), Status::Succeeded);
        engine.ApplyWindowSize(c.width, c.height);
        // Both results come back through references, origin first. They have the same type, so
        // swapping the arguments would still compile.
        Int2 origin, extent;
        engine.ViewRectangle(origin, extent);
        EXPECT_EQ(extent, c.extent) << c.width << "x" << c.height;
        EXPECT_EQ(origin, c.origin) << c.width << "x" << c.height;
    }
}

// An odd margin leaves one pixel more on one side: the renderer's viewport, counted from
// the bottom, must put the view where ViewRectangle (from the top) says, or a row of the
// picture lands in the bar.
TEST(ApplyWindowSize, TheRendererDrawsTheViewWhereTheEngineFittedIt) {
    // The expected renderer y is window height - top margin - view height. In the first row the
    // margin of 999 splits into 499 above and 500 below: 1000 - 499 - 1 = 500. The third row has
    // an even margin of 334, so both origins are 167.
    const struct {
        Int2 canvas, scale, window;
        Int2 origin, extent, rendererOrigin;
    } cases[] = {
        {{2, 1}, {1, 1}, {2, 1000}, {0, 499}, {2, 1}, {0, 500}},
        {{720, 480}, {2, 2}, {1001, 1000}, {0, 166}, {1001, 667}, {0, 167}},
        {{720, 480}, {2, 2}, {1000, 1000}, {0, 167}, {1000, 666}, {0, 167}},
        {{1, 2}, {1, 1}, {1001, 2}, {500, 0}, {1, 2}, {500, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.x) + "x" + std::to_string(c.window.y));
        EngineProbe engine;
        ASSERT_EQ(engine.Configure(c.canvas.x, c.canvas.y, c.scale.x, c.scale.y, false, false, false),
                  Status::Succeeded);
        // Run opens the window at the configured size, so the tested size is applied from this
        // hook, after the opening and before the single frame.
        engine.onCreate = [&] {
            engine.ApplyWindowSize(c.window.x, c.window.y);
            return true;
        };
        Platform().stopAfterFrames = 1;
        ASSERT_EQ(engine.Run(), Status::Succeeded);
        Int2 origin, extent;
        engine.ViewRectangle(origin, extent);
        EXPECT_EQ(origin, c.origin);
        EXPECT_EQ(extent, c.extent);
        const auto viewports = Renderer().CallsTo("SetViewport");
        // This check must be fatal, because back() on an empty vector is undefined. The last call
        // is compared, as an earlier viewport may still belong to the size before the change.
        ASSERT_FALSE(viewports.empty());
        EXPECT_EQ(viewports.back().args,
                  (std::vector<double>{double(c.rendererOrigin.x), double(c.rendererOrigin.y), double(c.extent.x),
                                       double(c.extent.y)}));
    }
}

// At 1440x960 two client pixels make one canvas pixel, so 1439 maps to 719. Points in the bars or
// outside the window clamp to the nearest canvas edge: in 2000x900 the view starts at x 325, so x
// 100 gives 0. An empty window must give 0, 0 without a division by zero, and the INT32 limits
// must clamp without wrapping round.
TEST(FeedPointerMove, MapsClientPixelsToClampedCanvasPixels) {
    struct Case {
        int32_t width, height, x, y;
        Int2 canvas;
    } cases[] = {
        {1440, 960, 1439, 959, {719, 479}}, {1440, 960, 720, 480, {360, 240}}, {1440, 960, -5, 2000, {0, 479}},
        {1001, 1000, 0, 833, {0, 479}},     {1001, 1000, 0, 832, {0, 478}},    {0, 0, 10, 10, {0, 0}},
        {2000, 900, 100, 450, {0, 240}},    {1440, 960, INT32_MAX, INT32_MIN, {719, 0}},
    };
    for (const auto& c : cases) {
        EngineProbe engine;
        engine.Configure(720, 480, 2, 2, false, false, false);
        engine.ApplyWindowSize(c.width, c.height);
        engine.FeedPointerMove(c.x, c.y);
        engine.DeriveInputStates();
        EXPECT_EQ(engine.PointerPosition(), c.canvas) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
        // The client position keeps the fed values unclamped, even -5 or INT32_MAX, unlike the
        // canvas position above.
        EXPECT_EQ(engine.PointerClientPosition(), (Int2{c.x, c.y}));
        EXPECT_TRUE(engine.IsPointerOverWindow());
    }
}

TEST(Input, ButtonStatesFollowLevelsFrameByFrame) {
    EngineProbe engine;
    struct Step {
        // The expected states list wentDown, wentUp, isDown in that order. The level is fed again
        // at each step, so the second and third steps also check that a repeated press gives no
        // new wentDown.
        bool down;
        ButtonState expected;
    } steps[] = {
        {true, {true, false, true}}, {true, {false, false, true}}, {true, {false, false, true}},
        {false, {false, true, false}}, {false, {false, false, false}},
    };
    for (const Step& s : steps) {
        engine.FeedKey(KeyCode::W, s.down);
        engine.FeedMouseButton(MouseRight, s.down);
        engine.DeriveInputStates();
        for (ButtonState b : {engine.KeyState(KeyCode::W), engine.MouseButtonState(MouseRight)}) {
            EXPECT_EQ(b.wentDown, s.expected.wentDown);
            EXPECT_EQ(b.wentUp, s.expected.wentUp);
            EXPECT_EQ(b.isDown, s.expected.isDown);
        }
    }
    // A press and release between two frames leaves no trace.
    engine.FeedKey(KeyCode::A, true);
    engine.FeedKey(KeyCode::A, false);
    engine.DeriveInputStates();
    EXPECT_FALSE(engine.KeyState(KeyCode::A).wentDown);
    // Buttons beyond the five are ignored rather than written outside.
    engine.FeedMouseButton(5, true);
    // Valid buttons are 0 to 4, so 5 and -1 lie just outside both ends. Reading button 5 must also
    // give an answer, a state that is up.
    engine.FeedMouseButton(-1, true);
    EXPECT_FALSE(engine.MouseButtonState(5).isDown);
}

// Each frame: the presses (d) and releases (u) fed before it, and the state it reads: D
// went down, H held, U went up, - up.
struct TapCase {
    const char* name;
    // One string for each frame, its letters fed from left to right. Frames after the last string
    // get no events.
    std::vector<const char*> fed;
    const char* plain;  // states with the default
    const char* kept;   // states with KeepShortPresses(true)
};

// A kept tap is spread over two frames, and later events wait behind it. For "du", "d", "", "",
// "u" the kept states are D for the tap, U for its release although a new press has arrived, D for
// that press one frame late, H, then U. A button already down at the last frame gets no such
// spreading: "udu" after a hold gives just U, and the tap inside it is lost.
TEST(Input, ShortPressesAreKeptOnlyWhenAskedForKeysAndButtonsAlike) {
    const TapCase cases[] = {
        {"a tap between two frames", {"du", "", ""}, "---", "DU-"},
        {"three taps between two frames count as one", {"dududu", "", ""}, "---", "DU-"},
        {"a tap, then a tap in the frame of its release", {"du", "du", "", ""}, "----", "DUDU"},
        {"a tap, then a hold begun in the frame of its release", {"du", "d", "", "", "u"}, "-DHHU", "DUDHU"},
        {"a press held over frames", {"d", "", "u", ""}, "DHU-", "DHU-"},
        {"a held key released and pressed again between frames", {"d", "ud", "", "u"}, "DHHU", "DHHU"},
        {"auto-repeated presses of a held key", {"d", "ddd", "u"}, "DHU", "DHU"},
        {"a release and a tap between frames", {"d", "udu", ""}, "DU-", "DU-"},
    };
    for (const TapCase& c : cases) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keep ? ", kept" : ", plain"));
            EngineProbe engine;
            engine.KeepShortPresses(keep);
            EXPECT_EQ(engine.KeepsShortPresses(), keep);
            std::string key, button;
            const std::string expected = keep ? c.kept : c.plain;
            // The expected string sets the number of frames, so both modes must have strings of
            // equal length to run equally long.
            for (std::size_t frame = 0; frame < expected.size(); ++frame) {
                for (const char* e = frame < c.fed.size() ? c.fed[frame] : ""; *e != 0; ++e) {
                    engine.FeedKey(KeyCode::Space, *e == 'd');
                    engine.FeedMouseButton(MouseLeft, *e == 'd');
                }
                engine.DeriveInputStates();
                // A state that went down but is not down, or went up but is down, becomes '?'. No
                // expected string has that letter, so such a contradiction fails the comparison.
                for (auto [state, into] : {std::pair{engine.KeyState(KeyCode::Space), &key},
                                           std::pair{engine.MouseButtonState(MouseLeft), &button}}) {
                    *into += state.wentDown ? (state.isDown ? 'D' : '?')
                           : state.wentUp   ? (state.isDown ? '?' : 'U')
                           : state.isDown   ? 'H'
                                            : '-';
                }
            }
            EXPECT_EQ(key, expected);
            EXPECT_EQ(button, expected);
        }
    }
}

// Shift, Control and Alt are down while either of their sides is; a side's own release
// leaves the other side holding them. AltGr is a key of its own.
TEST(Input, ShiftControlAndAltFollowEitherSide) {
    const struct {
        KeyCode left, right, either;
    } pairs[] = {{KeyCode::LeftShift, KeyCode::RightShift, KeyCode::Shift},
                 {KeyCode::LeftControl, KeyCode::RightControl, KeyCode::Control},
                 {KeyCode::LeftAlt, KeyCode::RightAlt, KeyCode::Alt}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(int(pair.either));
        EngineProbe engine;
        // Without this the one-sided tap below would leave no trace, as both its events fall
        // between two frames.
        engine.KeepShortPresses(true);
        const auto frame = [&](std::initializer_list<std::pair<KeyCode, bool>> fed) {
            for (const auto& [key, down] : fed) engine.FeedKey(key, down);
            engine.DeriveInputStates();
            const ButtonState s = engine.KeyState(pair.either);
            return std::string(s.wentDown ? "D" : s.wentUp ? "U" : s.isDown ? "H" : "-");
        };
        std::string seen;
        // The combined key goes down with the first side and up with the last: left down D, right
        // down H, left up H, right up U. The tap then gives D and U, and AltGr leaves the combined
        // key up, which matters most for the Alt pair.
        seen += frame({{pair.left, true}});
        seen += frame({{pair.right, true}});
        seen += frame({{pair.left, false}});
        seen += frame({{pair.right, false}});
        seen += frame({{pair.right, true}, {pair.right, false}});  // a tap of one side
        seen += frame({});
        seen += frame({{KeyCode::AltGr, true}});
        EXPECT_EQ(seen, "DHHUDU-");
        EXPECT_TRUE(engine.KeyState(KeyCode::AltGr).isDown);
    }
}

// Movement adds up between frames, 120 + 120 = 240, and the sum starts again from 0 once latched.
// A frame without movement therefore reads 0 instead of the old value.
TEST(Input, WheelMovementIsLatchedOncePerFrame) {
    EngineProbe engine;
    engine.FeedWheel(120);
    engine.FeedWheel(120);
    engine.DeriveInputStates();
    EXPECT_EQ(engine.WheelDelta(), 240);
    engine.DeriveInputStates();
    EXPECT_EQ(engine.WheelDelta(), 0);
    engine.FeedWheel(-120);
    engine.DeriveInputStates();
    EXPECT_EQ(engine.WheelDelta(), -120);
}

TEST(Input, FocusLossReleasesHeldKeysAndButtons) {
    EngineProbe engine;
    engine.FeedWindowFocus(true);
    engine.FeedKey(KeyCode::Left, true);
    engine.FeedMouseButton(MouseLeft, true);
    engine.DeriveInputStates();
    engine.FeedWindowFocus(false);
    // The release reaches the program as an ordinary wentUp at the next DeriveInputStates, so code
    // waiting for a release still sees one.
    engine.ReleaseAllInputs();
    engine.DeriveInputStates();
    EXPECT_FALSE(engine.IsWindowFocused());
    EXPECT_TRUE(engine.KeyState(KeyCode::Left).wentUp);
    EXPECT_TRUE(engine.MouseButtonState(MouseLeft).wentUp);
}

}  // namespace
}  // namespace vok::testing
