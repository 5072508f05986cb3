#include "camera.h"

#include "morvane.h"

Vec3 Camera::Direction() const { return Morvane::Transform(Morvane::RotationY(yaw), Vec3{0.0f, 0.0f, 1.0f, 1.0f}); }

Mat4 Camera::View() const {
    const Vec3 target = Morvane::Sum(position, Direction());
    return Morvane::InverseRigid(Morvane::CameraToWorld(position, target, Vec3{0.0f, 1.0f, 0.0f}));
}

void Camera::Move(const CameraControls& held, float elapsed) {
    const float step = 8.0f * elapsed;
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
