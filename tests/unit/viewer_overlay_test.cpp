// The F3 overlay: shown by a press, hidden by the next, reporting the frame.
#include <gtest/gtest.h>

#include <cmath>

#include "overlay.h"
#include "viewer_probe.h"

namespace morvane {
namespace {

using vok::KeyCode;
using vok::Rgba;
using vok::Surface;

// Pixels of the canvas's top-left corner, where the overlay sits, that are not black.
int OverlayPixels(const Surface& canvas) {
    // Reads a corner of 200 by 64 pixels, so the canvas must be at least that large. Alpha is
    // ignored: opaque black counts as nothing drawn.
    int count = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            // Pixels are stored row by row, so pixel (x, y) is at y * width + x.
            const Rgba p = canvas.pixels[std::size_t(y) * std::size_t(canvas.width) + std::size_t(x)];
            count += (p.r != 0 || p.g != 0 || p.b != 0) ? 1 : 0;
        }
    return count;
}

TEST(ViewerOverlay, F3ShowsItForAsLongAsTheNextPress) {
    ViewerProbe viewer;
    viewer.Frame();
    // The corner must be black without the overlay, or the counts below would include something
    // else.
    EXPECT_EQ(OverlayPixels(viewer.canvas), 0);
    viewer.SetKey(KeyCode::F3, true);
    viewer.Frame();
    const int shown = OverlayPixels(viewer.canvas);
    EXPECT_GT(shown, 500);
    // Held on, and released, it stays. (The engine derives the input states every frame.)
    viewer.DeriveInputStates();
    // With the states derived, F3 counts as held and no longer as newly pressed, so this frame
    // must not switch the overlay off.
    viewer.Frame();
    viewer.SetKey(KeyCode::F3, false);
    viewer.Frame();
    EXPECT_EQ(OverlayPixels(viewer.canvas), shown);
    // A new press after the release, which is what hides the overlay.
    viewer.SetKey(KeyCode::F3, true);
    viewer.Frame();
    EXPECT_EQ(OverlayPixels(viewer.canvas), 0);
}

TEST(ViewerOverlay, TheTextReportsTheFrame) {
    OverlayFacts facts;
    facts.framesPerSecond = 59;
    facts.frameSeconds = 0.0125f;
    facts.trianglesDrawn = 12;
    facts.trianglesTotal = 3400;
    facts.camera.position = Vec3{1.5f, -2.0f, 3.25f, 1.0f};
    facts.camera.yaw = 3.14159265f / 2.0f;
    facts.camera.speed = 0.125f;
    facts.model = "cube.obj";
    // The lines that both texts below share. The frame time of 0.0125 s is shown as 12.50 ms, and
    // the yaw of pi/2 radians as 90.0 degrees.
    const std::string frame =
        "59 fps  12.50 ms\n12 of 3400 triangles\nat 1.50 -2.00 3.25\nheading 90.0 tilt 0.0\ncube.obj\n"
        "speed 0.125 units/s\n";
    const std::string keys = "keys: O orbit/walk, B back faces, L wireframe, Z depth test,\nF3 overlay, F5 reload, F12 screenshot\n";
    // The notice is still empty here and adds no line; below, once set, it follows the keys as the
    // last line.
    EXPECT_EQ(OverlayText(facts),
              frame + "walk: W/S A/D arrows, right-drag looks (O orbits)\nback faces off  wireframe off  far to near\n" + keys);
    facts.orbiting = true;
    facts.backFaces = true;
    facts.wireframe = true;
    facts.depthTest = true;
    facts.notice = "no faces: 3 points and 0 lines drawn one pixel wide";
    EXPECT_EQ(OverlayText(facts), frame + "orbit: left-drag turns, right-drag pans, wheel nears (O walks)\n" +
                                      "back faces on  wireframe on  depth test\n" + keys + facts.notice + "\n");
}

TEST(ViewerOverlay, ASlowLoadShowsItsShareDoneOrElseItsTime) {
    const struct {
        // A share from 0 up is cut to whole percent, not rounded (0.999 gives 99), and stops at
        // 100. A negative share or NaN means the share is unknown, and the seconds are shown
        // instead.
        float fraction;
        // 2.25 is exact in binary and lies halfway between two tenths; the expected 2.2 is the tie
        // rounded to the even digit.
        double seconds;
        const char* text;
    } cases[] = {
        {0.0f, 3.0, "loading 0%"},    {0.424f, 3.0, "loading 42%"}, {0.999f, 9.0, "loading 99%"},
        {1.0f, 9.0, "loading 100%"},  {1.5f, 9.0, "loading 100%"}, {-1.0f, 2.25, "loading 2.2 s"},
        {std::nanf(""), 1.0, "loading 1.0 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadingText(c.fraction, c.seconds), c.text) << c.fraction;
}

}  // namespace
}  // namespace morvane
