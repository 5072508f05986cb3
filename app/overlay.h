#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "camera.h"

namespace morvane {

// What the F3 overlay reports about one frame.
struct OverlayFacts {
    uint32_t framesPerSecond = 0;
    // The time since the previous frame.
    float frameSeconds = 0.0f;
    std::size_t trianglesDrawn = 0;
    std::size_t trianglesTotal = 0;
    Camera camera;
    // The model's file name, without its folders.
    std::string model;
    // Orbiting the model, else walking; back faces and the wireframe switched on.
    bool orbiting = false;
    bool backFaces = false;
    bool wireframe = false;
    // Each pixel's depth tested, else faces drawn far to near.
    bool depthTest = false;
    // What the canvas says about the model, when anything: a line of its own.
    std::string notice;
};

// The overlay's lines, each ending in a line break: frames per second, frame time,
// triangles drawn of the total, camera position and heading (degrees), model, speed, the
// mode and its controls, the switches and every key, and the notice when there is one.
std::string OverlayText(const OverlayFacts& facts);

// The line that a slow load shows in the window and its title: the share of the work
// done as a whole percentage, or, while the reader cannot tell (fraction below 0), the
// seconds it has taken.
std::string LoadingText(float fraction, double seconds);

}  // namespace morvane
