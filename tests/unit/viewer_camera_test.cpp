// Mouse look and the wheel's walking speed, driven through the engine's input feed, and
// the orbit about the model's centre.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "pipeline.h"

#include "viewer_probe.h"

namespace morvane {
namespace {

using vok::KeyCode;
using vok::MouseLeft;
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
    // Presses the button at (x, y), drags to (x + dx, y + dy) over two frames, releases.
    void Drag(int32_t x, int32_t y, int32_t dx, int32_t dy, int button = MouseRight) {
        viewer.FeedPointerMove(2 * x, 2 * y);
        viewer.FeedMouseButton(button, true);
        viewer.DeriveInputStates();
        viewer.Frame();
        PointerFrame(x + dx / 2, y + dy / 2);
        PointerFrame(x + dx, y + dy);
        viewer.FeedMouseButton(button, false);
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

// Where a world point lands on the 720 x 480 canvas, unrounded, and its view depth.
Vec3 OnCanvas(const Camera& camera, const Vec3& world) {
    const FrameSetup frame = SetUpFrame(camera, 0.0f, Perspective(90.0f, 480.0f / 720.0f, 0.1f, 1000.0f), 720, 480);
    const Vec3 view = Transform(frame.view, world);
    const Vec3 t = Transform(frame.projection, view);
    return Vec3{(-(t.x / t.w) + 1.0f) * frame.halfWidth, (-(t.y / t.w) + 1.0f) * frame.halfHeight, view.z, 1.0f};
}

float Distance(const Vec3& a, const Vec3& b) { return std::sqrt(Dot(Difference(a, b), Difference(a, b))); }

// However the camera turns, nears or pans about the centre, the centre stays in front of
// it at the canvas centre; turns keep the distance, the wheel never reaches the centre,
// and a pan moves what was at the centre with the pointer.
TEST(ViewerOrbit, TheCentreStaysAtTheCanvasCentre) {
    Camera camera;
    Orbit orbit;
    orbit.centre = Vec3{1.0f, -2.0f, 16.0f, 1.0f};
    camera.position = Vec3{0.0f, 0.0f, 3.0f, 1.0f};  // not yet looking at the centre
    const struct {
        const char* name;
        bool turn;
        std::function<void()> act;
    } steps[] = {
        {"a turn to the right", true, [&] { orbit.Turn(camera, 40, 0); }},
        {"a turn up and left", true, [&] { orbit.Turn(camera, -300, -100); }},
        {"a tilt past the limit", true, [&] { orbit.Turn(camera, 0, 5000); }},
        {"many turns round", true, [&] { for (int n = 0; n < 50; ++n) orbit.Turn(camera, 97, -13); }},
        {"three notches nearer", false, [&] { orbit.Dolly(camera, 3); }},
        {"a hundred notches nearer", false, [&] { orbit.Dolly(camera, 100); }},
        {"ten notches away", false, [&] { orbit.Dolly(camera, -10); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const float before = Distance(camera.position, orbit.centre);
        step.act();
        const Vec3 centre = OnCanvas(camera, orbit.centre);
        EXPECT_NEAR(centre.x, 360.0f, 0.02f);
        EXPECT_NEAR(centre.y, 240.0f, 0.02f);
        EXPECT_GE(centre.z, kMinOrbitDistance * 0.999f);
        EXPECT_LE(std::fabs(camera.pitch), kPitchLimit);
        // The first turn sets the distance: the camera was not looking at the centre.
        if (step.turn) {
            EXPECT_NEAR(Distance(camera.position, orbit.centre), before, before * 1e-5f);
        }
    }
    EXPECT_NEAR(Distance(camera.position, orbit.centre), kMinOrbitDistance / std::pow(kDollyPerNotch, 10.0f), 1e-4f);
    // Dragged right and down, what was at the centre follows the pointer.
    const Vec3 was = orbit.centre;
    orbit.Pan(camera, 25, -15, 480);
    EXPECT_NEAR(OnCanvas(camera, orbit.centre).x, 360.0f, 0.02f);
    EXPECT_NEAR(OnCanvas(camera, orbit.centre).y, 240.0f, 0.02f);
    EXPECT_NEAR(OnCanvas(camera, was).x, 385.0f, 0.05f);
    EXPECT_NEAR(OnCanvas(camera, was).y, 225.0f, 0.05f);
}

// A turn to the right brings the model's left side into view: the camera goes round to
// the model's left, seen from the start.
TEST(ViewerOrbit, ADragTurnsTheModelWithThePointer) {
    Camera camera;
    Orbit orbit;
    camera.position = Vec3{0.0f, 0.0f, 6.0f, 1.0f};
    orbit.Turn(camera, 90 / 0.25f, 0);
    // The view's +x shows on the canvas's left, so the model's left is world +x.
    EXPECT_NEAR(camera.position.x, 10.0f, 1e-3f);
    EXPECT_NEAR(camera.position.z, 16.0f, 1e-3f);
    orbit.Turn(camera, 0, -40);
    EXPECT_LT(camera.position.y, 0.0f);  // dragged up: seen from below
}

// O switches the viewer between walking and orbiting: orbiting, a left drag turns the
// camera about the model and the walking keys do nothing; walking again, they walk.
TEST_F(MouseLook, OSwitchesBetweenWalkingAndOrbiting) {
    viewer.LoadText("v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n");
    viewer.SetKey(KeyCode::O, true);
    viewer.Frame();
    viewer.SetKey(KeyCode::O, false);
    Drag(300, 200, 40, 0, MouseLeft);
    EXPECT_NEAR(Distance(viewer.camera.position, Vec3{0.0f, 0.0f, 16.0f, 1.0f}), 16.0f, 1e-3f);
    EXPECT_GT(viewer.camera.position.x, 1.0f);
    const Vec3 centre = OnCanvas(viewer.camera, Vec3{0.0f, 0.0f, 16.0f, 1.0f});
    EXPECT_NEAR(centre.x, 360.0f, 0.02f);
    const Vec3 at = viewer.camera.position;
    viewer.SetKey(KeyCode::W, true);
    viewer.Frame(1.0f);
    EXPECT_EQ(viewer.camera.position.z, at.z);
    viewer.SetKey(KeyCode::W, false);
    viewer.SetKey(KeyCode::O, true);
    viewer.Frame();
    viewer.SetKey(KeyCode::O, false);
    viewer.SetKey(KeyCode::W, true);
    viewer.Frame(1.0f);
    EXPECT_GT(Distance(viewer.camera.position, at), 7.0f);
}

}  // namespace
}  // namespace morvane
