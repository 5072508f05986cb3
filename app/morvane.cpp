#include "morvane.h"

#include <chrono>
#include <iostream>

Morvane::Morvane(ViewerOptions chosen) : options(std::move(chosen)) { applicationName = "3D Engine"; }

bool Morvane::OnCreate() {
    const std::string& path = options.meshPath;
    // The viewer still runs without its mesh, showing an empty scene.
    if (!mesh.LoadObj(path)) std::cerr << "viewer: cannot open " << path << "; showing an empty scene\n";
    projection = Perspective(90.0f, float(CanvasHeight()) / float(CanvasWidth()), 0.1f, 1000.0f);
    return true;
}

bool Morvane::OnFrame(float elapsed) {
    const auto start = std::chrono::steady_clock::now();
    MoveCamera(elapsed);
    BuildRasterList();
    DrawRasterList();
    SaveScreenshotOnKey();
    frameSecondsTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    framesRun += 1;
    return options.frames == 0 || framesRun < options.frames;
}

bool Morvane::OnDestroy() {
    if (!options.screenshotPath.empty() && SaveScreenshot(options.screenshotPath) != vok::Status::Succeeded)
        std::cerr << "viewer: cannot save the screenshot " << options.screenshotPath
                  << "; check that its folder exists and is writable\n";
    return true;
}

double Morvane::MeanFrameMilliseconds() const {
    return framesRun == 0 ? 0.0 : 1000.0 * frameSecondsTotal / double(framesRun);
}

void Morvane::MoveCamera(float elapsed) {
    using vok::KeyCode;
    const float step = 8.0f * elapsed;
    const float turn = 2.0f * elapsed;
    if (KeyState(KeyCode::Up).isDown) cameraPos.y += step;
    if (KeyState(KeyCode::Down).isDown) cameraPos.y -= step;
    // The canvas shows view-space +x on the left, so Left moves towards +x.
    if (KeyState(KeyCode::Left).isDown) cameraPos.x += step;
    if (KeyState(KeyCode::Right).isDown) cameraPos.x -= step;
    // Walking follows the heading of the previous frame; a turn shows in this frame's view.
    const Vec3 forward = Scaled(cameraDir, step);
    if (KeyState(KeyCode::A).isDown) yaw -= turn;
    if (KeyState(KeyCode::D).isDown) yaw += turn;
    if (KeyState(KeyCode::W).isDown) cameraPos = Sum(cameraPos, forward);
    if (KeyState(KeyCode::S).isDown) cameraPos = Difference(cameraPos, forward);
}
