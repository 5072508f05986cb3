#pragma once

#include "geometry.h"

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

// A walk-through camera: a position and a heading about the vertical axis; +y is up.
struct Camera {
    Vec3 position;
    // Radians about +y; 0 looks along +z. Grows and shrinks without wrapping.
    float yaw = 0.0f;
    // The look direction of the last frame drawn, (0, 0, 0) before the first: walking
    // follows it, so a turn steers the walk from the frame after it shows.
    Vec3 walkDirection{0.0f, 0.0f, 0.0f, 1.0f};

    // The look direction now: +z turned by yaw.
    Vec3 Direction() const;
    // World to view space for a camera looking along Direction().
    Mat4 View() const;
    // One frame of control: 8 units a second along the world axes or the walk direction,
    // 2 radians a second of turn.
    void Move(const CameraControls& held, float elapsed);
    // The frame that shows Direction() is being drawn: walking follows it from now on.
    void Drawn() { walkDirection = Direction(); }
};
