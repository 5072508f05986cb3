// The window's picture as the GL renderers read it back.
#pragma once

#include <algorithm>
#include <cstddef>

#include "kestrum/surface.h"

namespace vok {

// Turns a block read by glReadPixels (bottom row first) into a picture, top row first, and
// makes it opaque: the window shows no alpha, whatever the drawing left in the buffer.
inline void FinishWindowPicture(Surface& picture) {
    const std::size_t width = std::size_t(picture.width);
    for (std::size_t top = 0, bottom = std::size_t(picture.height); top + 1 < bottom; ++top, --bottom)
        std::swap_ranges(picture.pixels.begin() + std::ptrdiff_t(top * width),
                         picture.pixels.begin() + std::ptrdiff_t((top + 1) * width),
                         picture.pixels.begin() + std::ptrdiff_t((bottom - 1) * width));
    for (Rgba& p : picture.pixels) p.a = 255;
}

}  // namespace vok
