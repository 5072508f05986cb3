#pragma once

#include <cstdint>
#include <vector>

#include "kestrum/surface.h"

namespace vok {

// What the WebGL renderer asks of the page, in order. The engine thread records a frame's
// operations; the page replays them with WebGL (webgl_presenter.cpp).
enum class WebGlOp : uint8_t {
    Viewport,     // x, y, width, height
    Clear,        // colour; flag: the depth buffer too
    BeginLayers,  // blending on, alpha blending selected
    Blend,        // mode: a BlendMode value from 0 to 6
    MakeTexture,  // texture; flag: filtered; clamped
    Filter,       // texture; flag: filtered
    Upload,       // width, height, the bytes at [first, first + count) of the frame's pixels
    FreeTexture,  // texture
    UseTexture,   // texture; 0 binds a texture that shows plain point colours
    Draw,         // mode: a WebGL primitive; the points at [first, first + count)
    ReadBack,     // width, height into the caller's memory at `destination`
};

struct WebGlCommand {
    WebGlOp op = WebGlOp::Viewport;
    bool flag = false;
    bool clamped = false;
    uint32_t texture = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t mode = 0;
    uint32_t first = 0, count = 0;
    Rgba colour;
    void* destination = nullptr;
};

// A point of a drawn polygon: position in normalised device coordinates, homogeneous
// texture coordinate (u, v, w) and colour.
struct WebGlPoint {
    float x, y;
    float u, v, w;
    Rgba colour;
};
static_assert(sizeof(WebGlPoint) == 24, "points are handed to WebGL as one interleaved array");

// One frame's work, with the points and uploaded pixels it refers to.
struct WebGlFrame {
    std::vector<WebGlCommand> commands;
    std::vector<WebGlPoint> points;
    std::vector<uint8_t> pixels;

    // Keeps the storage for the next frame.
    void Clear() {
        commands.clear();
        points.clear();
        pixels.clear();
    }
};

}  // namespace vok
