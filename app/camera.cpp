#include "camera.h"

#include <algorithm>
#include <cmath>

#include "vector_math.h"

namespace morvane {

Vec3 Camera::Direction() const {
    const Vec3 ahead{0.0f, 0.0f, 1.0f, 1.0f};
    if (pitch == 0.0f) return Transform(RotationY(yaw), ahead);
    // RotationX turns +z towards -y for a positive angle: a positive pitch looks up.
    return Transform(Product(RotationX(-pitch), RotationY(yaw)), ahead);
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
    const Vec3 target = Sum(position, Direction());
    return InverseRigid(CameraToWorld(position, target, Vec3{0.0f, 1.0f, 0.0f}));
}

void Camera::Move(const CameraControls& held, float elapsed) {
    const float step = speed * elapsed;
    const float turn = 2.0f * elapsed;
    if (held.up) position.y += step;
    if (held.down) position.y -= step;
    // The canvas shows view-space +x on the left, so moving left goes towards +x.
    if (held.left) position.x += step;
    if (held.right) position.x -= step;
    const Vec3 forward = Scaled(walkDirection, step);
    if (held.turnLeft) yaw -= turn;
    if (held.turnRight) yaw += turn;
    if (held.forward) position = Sum(position, forward);
    if (held.back) position = Difference(position, forward);
}

}  // namespace morvane
