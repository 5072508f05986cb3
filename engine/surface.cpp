/*
 * Holds pixels in memory and mirrors them into renderer textures through decals. A decal made
 * while the device is closed is remembered in a set and gets a fresh texture once the device
 * opens. A decal points at its surface without owning it, so the pair type takes care over the
 * order in which the two are replaced and destroyed.
 */
#include "kestrum/surface.h"

#include <cstdlib>
#include <mutex>
#include <set>

#include "decal_registry.h"
#include "kestrum/services.h"

namespace vok {

namespace {

constexpr Rgba kTransparent{0x00000000u};

// Decals are made on any thread (an application's constructor runs before Run), while the
// device opens on the engine thread.
std::mutex registryLock;
bool deviceOpen = false;
// Guarded by registryLock, like deviceOpen. The pointers own nothing; each decal takes itself out
// when it is destroyed.
std::set<Decal*> decalsWithoutDevice;

}  // namespace

void MarkRendererDeviceOpen() {
    std::lock_guard<std::mutex> guard(registryLock);
    deviceOpen = true;
    // The lock is held for the whole walk, so a decal being destroyed on another thread waits in
    // its destructor until its turn here is over.
    for (Decal* decal : decalsWithoutDevice) {
        if (decal->textureId != 0xFFFFFFFF) rendererInstance->FreeTexture(decal->textureId);
        decal->textureId = rendererInstance->MakeTexture(uint32_t(decal->surface->width),
                                                         uint32_t(decal->surface->height),
                                                         decal->filter == DecalFilter::Linear, true);
        decal->textureFilter = decal->filter;
        decal->Refresh();
    }
    decalsWithoutDevice.clear();
}

void MarkRendererDeviceClosed() {
    std::lock_guard<std::mutex> guard(registryLock);
    deviceOpen = false;
}

// The product is taken in 64 bits, since 65536 x 65536 would overflow 32. A width or height of
// zero or less gives no pixels, and the samplers test for that.
Surface::Surface(int32_t w, int32_t h)
    : width(w), height(h), pixels(static_cast<std::size_t>(w > 0 && h > 0 ? int64_t(w) * h : 0)) {}

Rgba Surface::GetPixel(int32_t x, int32_t y) const {
    switch (sampleMode) {
    case SampleMode::Blank:
        if (x < 0 || x >= width || y < 0 || y >= height) return kTransparent;
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    // At width 4, x = 5 reads column 1 and so does x = -1.
    case SampleMode::Repeat: {
        if (width <= 0 || height <= 0) return kTransparent;
        // Remainder truncates toward zero; its magnitude folds negative coordinates.
        const int64_t col = std::llabs(int64_t(x) % width);
        const int64_t row = std::llabs(int64_t(y) % height);
        return pixels[std::size_t(row * width + col)];
    }
    default: {
        if (width <= 0 || height <= 0) return kTransparent;
        // Clamps to the nearest edge: at width 4, x = 9 reads column 3 and x = -2 column 0. An
        // empty surface has to return earlier, as its last column would be -1.
        const int32_t cx = x > width - 1 ? width - 1 : (x < 0 ? 0 : x);
        const int32_t cy = y > height - 1 ? height - 1 : (y < 0 ? 0 : y);
        return pixels[std::size_t(cy) * std::size_t(width) + std::size_t(cx)];
    }
    }
}

bool Surface::SetPixel(int32_t x, int32_t y, Rgba colour) {
    if (x < 0 || x >= width || y < 0 || y >= height) return false;
    pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colour;
    return true;
}

Decal::Decal(Surface* source) {
    if (source == nullptr) return;
    surface = source;
    if (rendererInstance) {
        textureId = rendererInstance->MakeTexture(uint32_t(surface->width), uint32_t(surface->height), false, true);
    }
    Refresh();
    std::lock_guard<std::mutex> guard(registryLock);
    // Registered even if a renderer gave a texture above, because opening the device frees that id
    // and makes another.
    if (!deviceOpen) decalsWithoutDevice.insert(this);
}

Decal::~Decal() {
    {
        std::lock_guard<std::mutex> guard(registryLock);
        decalsWithoutDevice.erase(this);
    }
    if (textureId != 0xFFFFFFFF && rendererInstance) {
        rendererInstance->FreeTexture(textureId);
        textureId = 0xFFFFFFFF;
    }
}

void Decal::Refresh() {
    if (surface == nullptr) return;
    // The size of one pixel as a fraction of the texture: a width of 4 gives 0.25.
    uvScale = {1.0f / float(surface->width), 1.0f / float(surface->height)};
    uploadedRevision = surface->revision;
    if (!rendererInstance) return;
    rendererInstance->UseTexture(textureId);
    rendererInstance->Upload(textureId, surface);
}

SurfaceAndDecal& SurfaceAndDecal::operator=(SurfaceAndDecal&& other) noexcept {
    if (this != &other) {
        // The decal moves first, so that the old decal is gone before the surface it points at is
        // freed. The destructor keeps the same order.
        decal = std::move(other.decal);
        surface = std::move(other.surface);
    }
    return *this;
}

SurfaceAndDecal::~SurfaceAndDecal() {
    decal.reset();
    surface.reset();
}

void SurfaceAndDecal::Create(int32_t width, int32_t height) {
    // Built before anything is replaced, so a failed allocation leaves the old pair whole.
    auto newSurface = std::make_unique<Surface>(width, height);
    surface = std::move(newSurface);
    // The old decal never touches the old surface again, so it may go after it.
    decal = std::make_unique<Decal>(surface.get());
}

}  // namespace vok
