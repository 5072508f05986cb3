// Mouse look and the wheel's walking speed, driven through the engine's input feed.
#include <gtest/gtest.h>

#include <cmath>

#include "viewer_probe.h"

namespace morvane {
namespace {

using vok::KeyCode;
using vok::MouseRight;

// A probe whose window shows the canvas at 2 x 2, so a canvas pixel is two window pixels.
class MouseLook : public ::testing::Test {
protected:
    void SetUp() override { viewer.ApplyWindowSize(1440, 960); }

    // Moves the pointer to canvas pixel (x, y) and steps one frame.
    void PointerFrame(int32_t x, int32_t y) {
        viewer.FeedPointerMove(2 * x, 2 * y);
        viewer.DeriveInputStates();
        viewer.Frame();
    }
    // Presses the right button at (x, y), drags to (x + dx, y + dy) over two frames, releases.
    void Drag(int32_t x, int32_t y, int32_t dx, int32_t dy) {
        viewer.FeedPointerMove(2 * x, 2 * y);
        viewer.FeedMouseButton(MouseRight, true);
        viewer.DeriveInputStates();
        viewer.Frame();
        PointerFrame(x + dx / 2, y + dy / 2);
        PointerFrame(x + dx, y + dy);
        viewer.FeedMouseButton(MouseRight, false);
        viewer.DeriveInputStates();
        viewer.Frame();
    }

    ViewerProbe viewer;
};

TEST_F(MouseLook, ADragTurnsAndTiltsByAQuarterDegreePerPixel) {
    Drag(300, 200, 40, -20);
    EXPECT_FLOAT_EQ(viewer.camera.yaw, 40.0f * kRadiansPerPixel);
    EXPECT_FLOAT_EQ(viewer.camera.pitch, 20.0f * kRadiansPerPixel);
    EXPECT_NEAR(viewer.camera.yaw * 180.0f / 3.14159265f, 10.0f, 1e-4f);
    // Dragged up, the camera looks up and to the right (+x is the turn of D).
    const Vec3 look = viewer.camera.Direction();
    EXPECT_GT(look.y, 0.0f);
    EXPECT_NEAR(std::asin(look.y), viewer.camera.pitch, 1e-5f);
    // Pointer moves without the button, and the move of the press itself, turn nothing.
    PointerFrame(10, 10);
    PointerFrame(700, 470);
    EXPECT_FLOAT_EQ(viewer.camera.yaw, 40.0f * kRadiansPerPixel);
}

TEST_F(MouseLook, TheTiltStopsAt85Degrees) {
    Drag(300, 470, 0, -460);
    Drag(300, 470, 0, -460);
    EXPECT_FLOAT_EQ(viewer.camera.pitch, kPitchLimit);
    EXPECT_NEAR(viewer.camera.pitch * 180.0f / 3.14159265f, 85.0f, 1e-4f);
    for (int n = 0; n < 4; ++n) Drag(300, 10, 0, 460);
    EXPECT_FLOAT_EQ(viewer.camera.pitch, -kPitchLimit);
    // Looking nearly straight down still draws a frame with finite corners.
    viewer.LoadText("v -1 -5 16\nv 1 -5 16\nv 0 -5 17\nf 1 2 3\n");
    viewer.Frame();
    for (const Tri& tri : viewer.RasterList())
        for (const Vec3& p : tri.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(MouseLook, TheWheelDoublesOrHalvesTheSpeedPerNotchWithinItsRange) {
    const struct {
        int32_t delta;
        float speed;
    } steps[] = {
        {120, 16.0f}, {240, 64.0f}, {60, 64.0f}, {60, 128.0f},   // half notches add up
        {12000, 512.0f},                                          // 64 times the start at most
        {-120 * 100, 0.125f},                                     // 1/64 at least
        {120 * 6, 8.0f},
    };
    EXPECT_EQ(viewer.camera.speed, kBaseSpeed);
    for (const auto& step : steps) {
        viewer.FeedWheel(step.delta);
        viewer.DeriveInputStates();
        viewer.Frame();
        EXPECT_EQ(viewer.camera.speed, step.speed) << step.delta;
    }
    // W walks at the speed: a second at 8 units a second.
    viewer.SetKey(KeyCode::W, true);
    viewer.Frame(0.0f);
    viewer.Frame(1.0f);
    EXPECT_FLOAT_EQ(viewer.camera.position.z, 8.0f);
}

}  // namespace
}  // namespace morvane
