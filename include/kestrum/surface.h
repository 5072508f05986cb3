#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kestrum/types.h"

namespace vok {

/// @file
/// Colours, CPU images (surfaces) and their GPU textures (decals).

/// One pixel: r, g, b, a in memory order, so the packed little-endian word is 0xAABBGGRR.
struct Rgba {
    uint8_t r = 0;    ///< Red, 0 to 255.
    uint8_t g = 0;    ///< Green.
    uint8_t b = 0;    ///< Blue.
    uint8_t a = 255;  ///< Alpha: 255 is opaque, 0 see-through.

    /// Opaque black.
    constexpr Rgba() = default;
    /// The given channels; opaque unless `alpha` says otherwise.
    constexpr Rgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255) : r(red), g(green), b(blue), a(alpha) {}
    /// From a packed word, 0xAABBGGRR.
    constexpr explicit Rgba(uint32_t word)
        : r(uint8_t(word)), g(uint8_t(word >> 8)), b(uint8_t(word >> 16)), a(uint8_t(word >> 24)) {}

    /// The packed word, 0xAABBGGRR.
    constexpr uint32_t Word() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }
    /// Equal when all four channels are.
    friend constexpr bool operator==(const Rgba& x, const Rgba& y) { return x.Word() == y.Word(); }
    /// Unequal when any channel differs.
    friend constexpr bool operator!=(const Rgba& x, const Rgba& y) { return !(x == y); }
};
static_assert(sizeof(Rgba) == 4, "the renderer uploads pixel arrays as RGBA bytes");

/// What Surface::GetPixel returns for a position off the surface.
enum class SampleMode : int32_t {
    Blank = 0,        ///< See-through black (0, 0, 0, 0).
    Repeat = 1,       ///< The surface repeated (negative positions mirrored about 0).
    ClampToEdge = 2,  ///< The nearest edge pixel.
};

/// A CPU image: width x height pixels, row 0 at the top, pixel (x, y) at y * width + x.
struct Surface {
    int32_t width = 0;                          ///< In pixels.
    int32_t height = 0;                         ///< In pixels.
    std::vector<Rgba> pixels;                   ///< width x height pixels, rows from the top.
    SampleMode sampleMode = SampleMode::Blank;  ///< What GetPixel gives off the surface.
    /// Goes up with every drawing call of the engine that writes into the surface (SetPixel
    /// leaves it alone); a decal whose upload is older is uploaded again before it is drawn.
    /// A program that changes the pixels itself raises it too, or calls the decal's Refresh.
    uint32_t revision = 0;

    /// An empty surface, 0 x 0.
    Surface() = default;
    /// w x h pixels of opaque black; a size below 1 gives no pixels.
    Surface(int32_t w, int32_t h);

    /// The pixel at (x, y); off the surface, what sampleMode says.
    Rgba GetPixel(int32_t x, int32_t y) const;
    /// Stores `colour` at (x, y); false, storing nothing, off the surface.
    bool SetPixel(int32_t x, int32_t y, Rgba colour);
};

/// How a decal's texture is sampled when it is drawn larger, smaller or turned.
enum class DecalFilter : int32_t {
    Nearest = 0,  ///< The texel under each pixel: pixel art stays sharp.
    Linear = 1,   ///< The four texels around each pixel, mixed: photos stay smooth.
};

/// A GPU texture mirroring a surface. Never owns the surface.
class Decal {
public:
    /// A texture of the surface's size with its pixels. The surface must outlive the
    /// decal. The engine's drawing calls raise the surface's revision, and the decal is
    /// uploaded again before it is next drawn (queued, or as a layer's picture); after
    /// changing the pixels otherwise, raise the revision or call Refresh.
    explicit Decal(Surface* source);
    virtual ~Decal();
    Decal(const Decal&) = delete;
    Decal& operator=(const Decal&) = delete;

    /// Re-uploads the whole surface and recomputes uvScale.
    void Refresh();
    /// True when the surface's revision has changed since the last upload (Refresh).
    bool NeedsUpload() const { return surface != nullptr && surface->revision != uploadedRevision; }

    uint32_t textureId = 0xFFFFFFFF;  ///< The renderer's texture; 0xFFFFFFFF for none.
    Surface* surface = nullptr;       ///< The surface it mirrors.
    Float2 uvScale{1.0f, 1.0f};       ///< 1 / the surface's width and height: pixels to texture units.
    uint32_t uploadedRevision = 0;    ///< The surface's revision at the last upload.
    /// How it is sampled; a change takes effect when it is next drawn. Outside its
    /// surface, nearest sampling repeats the edge texels and linear sampling fades to
    /// transparent black over the outer half texel, as OpenGL 1.0 clamps.
    DecalFilter filter = DecalFilter::Nearest;
    DecalFilter textureFilter = DecalFilter::Nearest;  ///< The texture's filter as last set.
};

/// An owned surface with its decal; the decal is destroyed first.
struct SurfaceAndDecal {
    std::unique_ptr<Surface> surface;  ///< The image.
    std::unique_ptr<Decal> decal;      ///< Its texture.

    /// Neither.
    SurfaceAndDecal() = default;
    /// Takes both from `other`.
    SurfaceAndDecal(SurfaceAndDecal&&) noexcept = default;
    /// Takes both from `other`, destroying this one's decal before its surface.
    SurfaceAndDecal& operator=(SurfaceAndDecal&& other) noexcept;
    SurfaceAndDecal(const SurfaceAndDecal&) = delete;
    SurfaceAndDecal& operator=(const SurfaceAndDecal&) = delete;
    ~SurfaceAndDecal();

    /// A new width x height surface of opaque black and its decal.
    void Create(int32_t width, int32_t height);
};

}  // namespace vok
