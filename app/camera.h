#pragma once

#include <cstdint>

#include "geometry.h"

namespace morvane {

// The keys that steer the camera in one frame, as held.
struct CameraControls {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    bool turnLeft = false;
    bool turnRight = false;
    bool forward = false;
    bool back = false;
};

// Mouse look: radians of turn or tilt per canvas pixel of drag (0.25 degrees).
constexpr float kRadiansPerPixel = 0.25f / 180.0f * 3.14159265f;
// The tilt stops at 85 degrees up or down.
constexpr float kPitchLimit = 85.0f / 180.0f * 3.14159265f;
// The walking speed at the start, and its range: each wheel notch doubles or halves it,
// from 1/64 to 64 times the start.
constexpr float kBaseSpeed = 8.0f;
constexpr int kSpeedSteps = 6;

// A walk-through camera: a position and a heading about the vertical axis; +y is up.
struct Camera {
    Vec3 position;
    // Radians about +y; 0 looks along +z. Grows and shrinks without wrapping.
    float yaw = 0.0f;
    // Radians of tilt, positive looking up; kept within +-kPitchLimit.
    float pitch = 0.0f;
    // Units a second of walking and of the arrow keys' moves.
    float speed = kBaseSpeed;
    // The look direction of the last frame drawn, (0, 0, 0) before the first: walking
    // follows it, so a turn steers the walk from the frame after it shows.
    Vec3 walkDirection{0.0f, 0.0f, 0.0f, 1.0f};

    // The look direction now: +z tilted by pitch, then turned by yaw.
    Vec3 Direction() const;
    // World to view space for a camera looking along Direction().
    Mat4 View() const;
    // A drag of (dx, dy) canvas pixels: right turns right, up tilts up.
    void Look(int dx, int dy);
    // Wheel notches: each up doubles the speed, each down halves it, within the range.
    void ChangeSpeed(int notches);
    // One frame of control: `speed` units a second along the world axes or the walk direction,
    // 2 radians a second of turn.
    void Move(const CameraControls& held, float elapsed);
    // The frame that shows Direction() is being drawn: walking follows it from now on.
    void Drawn() { walkDirection = Direction(); }
};

// Orbit control: the camera turns about, moves towards and pans with a centre it looks
// at. Each operation first aims the camera at the centre from where it is, so the camera
// may be moved by other means in between.
constexpr float kMinOrbitDistance = 1.0f / 64.0f;
// A wheel notch towards the centre leaves this share of the distance.
constexpr float kDollyPerNotch = 0.8f;

struct Orbit {
    Vec3 centre{0.0f, 0.0f, 16.0f, 1.0f};

    // A drag of (dx, dy) canvas pixels: the camera goes round the centre the way the
    // pointer drags the model, kRadiansPerPixel a pixel, the tilt within kPitchLimit.
    void Turn(Camera& camera, int dx, int dy) const;
    // A drag that moves the centre and the camera with the pointer, the centre's depth
    // keeping its place under it, for a canvas `canvasHeight` pixels high (90 degrees).
    void Pan(Camera& camera, int dx, int dy, int32_t canvasHeight);
    // Wheel notches: each up moves to kDollyPerNotch of the distance, each down away by
    // its inverse; never nearer than kMinOrbitDistance, so never through the centre.
    void Dolly(Camera& camera, int notches) const;
    // Turns the camera to look at the centre; returns its distance.
    float Aim(Camera& camera) const;
    // Puts the camera `distance` from the centre, looking at it along Direction().
    void Place(Camera& camera, float distance) const;
};

}  // namespace morvane
