#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kestrum/types.h"

namespace vok {

// One pixel: r, g, b, a in memory order, so the packed little-endian word is 0xAABBGGRR.
struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    constexpr Rgba() = default;
    constexpr Rgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255) : r(red), g(green), b(blue), a(alpha) {}
    constexpr explicit Rgba(uint32_t word)
        : r(uint8_t(word)), g(uint8_t(word >> 8)), b(uint8_t(word >> 16)), a(uint8_t(word >> 24)) {}

    constexpr uint32_t Word() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }
    friend constexpr bool operator==(const Rgba& x, const Rgba& y) { return x.Word() == y.Word(); }
    friend constexpr bool operator!=(const Rgba& x, const Rgba& y) { return !(x == y); }
};
static_assert(sizeof(Rgba) == 4, "the renderer uploads pixel arrays as RGBA bytes");

enum class SampleMode : int32_t { Blank = 0, Repeat = 1, ClampToEdge = 2 };

// A CPU image: width x height pixels, row 0 at the top, pixel (x, y) at y * width + x.
struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Rgba> pixels;
    SampleMode sampleMode = SampleMode::Blank;

    Surface() = default;
    Surface(int32_t w, int32_t h);

    Rgba GetPixel(int32_t x, int32_t y) const;
    bool SetPixel(int32_t x, int32_t y, Rgba colour);
};

// A GPU texture mirroring a surface. Never owns the surface.
class Decal {
public:
    explicit Decal(Surface* source);
    virtual ~Decal();
    Decal(const Decal&) = delete;
    Decal& operator=(const Decal&) = delete;

    // Re-uploads the whole surface and recomputes uvScale.
    void Refresh();

    uint32_t textureId = 0xFFFFFFFF;
    Surface* surface = nullptr;
    Float2 uvScale{1.0f, 1.0f};
};

// An owned surface with its decal; the decal is destroyed first.
struct SurfaceAndDecal {
    std::unique_ptr<Surface> surface;
    std::unique_ptr<Decal> decal;

    SurfaceAndDecal() = default;
    SurfaceAndDecal(SurfaceAndDecal&&) noexcept = default;
    SurfaceAndDecal& operator=(SurfaceAndDecal&& other) noexcept;
    SurfaceAndDecal(const SurfaceAndDecal&) = delete;
    SurfaceAndDecal& operator=(const SurfaceAndDecal&) = delete;
    ~SurfaceAndDecal();

    void Create(int32_t width, int32_t height);
};

}  // namespace vok
