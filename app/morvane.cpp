#include "morvane.h"

#include <iostream>

namespace {

const vok::Rgba kClearColour{0, 0, 0, 255};

}  // namespace

Morvane::Morvane() { applicationName = "3D Engine"; }

bool Morvane::OnCreate() {
    const char* path = "objs/mountains.obj";
    // The viewer still runs without its mesh, showing an empty scene.
    if (!mesh.LoadObj(path)) std::cerr << "viewer: cannot open " << path << "; showing an empty scene\n";
    projection = Perspective(90.0f, float(CanvasHeight()) / float(CanvasWidth()), 0.1f, 1000.0f);
    return true;
}

bool Morvane::OnFrame(float elapsed) {
    MoveCamera(elapsed);
    BuildRasterList();
    DrawRasterList();
    SaveScreenshotOnKey();
    return true;
}

void Morvane::MoveCamera(float elapsed) {
    using vok::KeyCode;
    CameraControls held;
    held.up = KeyState(KeyCode::Up).isDown;
    held.down = KeyState(KeyCode::Down).isDown;
    held.left = KeyState(KeyCode::Left).isDown;
    held.right = KeyState(KeyCode::Right).isDown;
    held.turnLeft = KeyState(KeyCode::A).isDown;
    held.turnRight = KeyState(KeyCode::D).isDown;
    held.forward = KeyState(KeyCode::W).isDown;
    held.back = KeyState(KeyCode::S).isDown;
    camera.Move(held, elapsed);
}

void Morvane::BuildRasterList() {
    const FrameSetup frame = SetUpFrame(camera, spinAngle, projection, CanvasWidth(), CanvasHeight());
    camera.Drawn();
    rasterList.clear();
    BuildRasterChunk(mesh.tris, 0, mesh.tris.size(), frame, geometryLists, rasterList);
    depthKeys.clear();
    AppendDepthKeys(rasterList.data(), rasterList.data() + rasterList.size(), 0, depthKeys);
    SortDepthKeys(depthKeys.data(), depthKeys.data() + depthKeys.size());
    sortedList.clear();
    GatherInKeyOrder(rasterList, depthKeys.data(), depthKeys.data() + depthKeys.size(), sortedList);
    rasterList.swap(sortedList);
}

void Morvane::DrawRasterList() {
    FillRectangle(0, 0, CanvasWidth(), CanvasHeight(), kClearColour);
    const FillFunction fill = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                     vok::Rgba colour) { FillTriangle(x1, y1, x2, y2, x3, y3, colour); };
    FillRasterList(rasterList.data(), rasterList.data() + rasterList.size(), CanvasWidth(), CanvasHeight(), edgeQueue,
                   fill);
}
