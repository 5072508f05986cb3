#include "camera.h"

#include "morvane.h"

#include <algorithm>
#include <cmath>

Vec3 Camera::Direction() const {
    const Vec3 ahead{0.0f, 0.0f, 1.0f, 1.0f};
    if (pitch == 0.0f) return Morvane::Transform(Morvane::RotationY(yaw), ahead);
    // RotationX turns +z towards -y for a positive angle: a positive pitch looks up.
    return Morvane::Transform(Morvane::Product(Morvane::RotationX(-pitch), Morvane::RotationY(yaw)), ahead);
}

void Camera::Look(int dx, int dy) {
    yaw += float(dx) * kRadiansPerPixel;
    pitch = std::clamp(pitch - float(dy) * kRadiansPerPixel, -kPitchLimit, kPitchLimit);
}

void Camera::ChangeSpeed(int notches) {
    const float low = std::ldexp(kBaseSpeed, -kSpeedSteps);
    const float high = std::ldexp(kBaseSpeed, kSpeedSteps);
    speed = std::clamp(std::ldexp(speed, std::clamp(notches, -2 * kSpeedSteps, 2 * kSpeedSteps)), low, high);
}

Mat4 Camera::View() const {
    const Vec3 target = Morvane::Sum(position, Direction());
    return Morvane::InverseRigid(Morvane::CameraToWorld(position, target, Vec3{0.0f, 1.0f, 0.0f}));
}

void Camera::Move(const CameraControls& held, float elapsed) {
    const float step = speed * elapsed;
    const float turn = 2.0f * elapsed;
    if (held.up) position.y += step;
    if (held.down) position.y -= step;
    // The canvas shows view-space +x on the left, so moving left goes towards +x.
    if (held.left) position.x += step;
    if (held.right) position.x -= step;
    const Vec3 forward = Morvane::Scaled(walkDirection, step);
    if (held.turnLeft) yaw -= turn;
    if (held.turnRight) yaw += turn;
    if (held.forward) position = Morvane::Sum(position, forward);
    if (held.back) position = Morvane::Difference(position, forward);
}
