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

float Orbit::Aim(Camera& camera) const {
    const Vec3 toCentre = Difference(centre, camera.position);
    const float distance = std::sqrt(Dot(toCentre, toCentre));
    // At the centre, or with a position that is not a number, the heading stays.
    if (!(distance > 0.0f) || !std::isfinite(distance)) return kMinOrbitDistance;
    // Direction() is (-sin yaw cos pitch, sin pitch, cos yaw cos pitch).
    const float pitch = std::asin(std::clamp(toCentre.y / distance, -1.0f, 1.0f));
    camera.pitch = std::clamp(pitch, -kPitchLimit, kPitchLimit);
    if (toCentre.x != 0.0f || toCentre.z != 0.0f) camera.yaw = std::atan2(-toCentre.x, toCentre.z);
    return distance;
}

void Orbit::Place(Camera& camera, float distance) const {
    camera.position = Difference(centre, Scaled(camera.Direction(), distance));
}

void Orbit::Turn(Camera& camera, int dx, int dy) const {
    const float distance = Aim(camera);
    camera.Look(dx, dy);
    Place(camera, distance);
}

void Orbit::Pan(Camera& camera, int dx, int dy, int32_t canvasHeight) {
    const float distance = Aim(camera);
    // At the centre's depth the canvas height spans twice the distance (90 degrees).
    const float perPixel = 2.0f * distance / float(std::max<int32_t>(canvasHeight, 1));
    const Mat4 axes = CameraToWorld(camera.position, Sum(camera.position, camera.Direction()), Vec3{0.0f, 1.0f, 0.0f});
    // The canvas shows the view's +x on the left and +y at the top: the view moves
    // against the drag so that the model follows the pointer.
    const Vec3 side{axes.m[0][0], axes.m[0][1], axes.m[0][2], 1.0f};
    const Vec3 up{axes.m[1][0], axes.m[1][1], axes.m[1][2], 1.0f};
    const Vec3 shift = Sum(Scaled(side, float(dx) * perPixel), Scaled(up, float(dy) * perPixel));
    centre = Sum(centre, shift);
    camera.position = Sum(camera.position, shift);
}

void Orbit::Dolly(Camera& camera, int notches) const {
    const float distance = Aim(camera);
    const float factor = std::pow(kDollyPerNotch, float(std::clamp(notches, -64, 64)));
    const float next = std::max(kMinOrbitDistance, distance * factor);
    if (std::isfinite(next)) Place(camera, next);
}

}  // namespace morvane
