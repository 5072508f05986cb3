#pragma once

#include <cstdint>

namespace vok::drawing {

// One colour channel multiplied by a tint's channel, as the renderers multiply a texture by
// a decal's or a layer's tint on 8-bit channels and as screenshots compose layers:
// c * t / 255 rounded to nearest, which is (c * t + 127) / 255 in integers (c * t / 255
// never lies half-way). A tint of 255 gives c back.
inline uint8_t Modulate(uint8_t c, uint8_t t) { return uint8_t((uint32_t(c) * t + 127) / 255); }

}  // namespace vok::drawing
