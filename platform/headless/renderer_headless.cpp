#include "kestrum/headless.h"

#include <cstdlib>

#include "kestrum/errors.h"
#include "kestrum/kestrum.h"

namespace vok {

Renderer_Headless::Renderer_Headless() {
    if (const char* frames = std::getenv("KESTRUM_HEADLESS_FRAMES")) {
        const long long count = std::atoll(frames);
        frameLimit = count > 0 ? uint64_t(count) : 0;
    }
    if (const char* path = std::getenv("KESTRUM_HEADLESS_SCREENSHOT")) screenshotPath = path;
}

void Renderer_Headless::Initialise() {}

Status Renderer_Headless::OpenDevice(std::vector<NativeWindow>, bool, bool sync) {
    deviceOpen = true;
    syncToDisplay = sync;
    return Status::Succeeded;
}

void Renderer_Headless::SetSyncToDisplay(bool sync) { syncToDisplay = sync; }

Status Renderer_Headless::CloseDevice() {
    deviceOpen = false;
    return Status::Succeeded;
}

// The end of a frame, on the engine thread, with the frame's layers still in place.
void Renderer_Headless::Present() {
    ++framesPresented;
    if (frameLimit == 0 || framesPresented != frameLimit || engineForPlatform == nullptr) return;
    Kestrum& engine = *engineForPlatform;
    if (!screenshotPath.empty() && engine.SaveScreenshot(screenshotPath) != Status::Succeeded)
        ReportError(ErrorCode::ScreenshotNotSaved,
                    "cannot save the screenshot " + screenshotPath + "; check that its folder exists and is writable");
    engine.RequestStop();
}
void Renderer_Headless::BeginLayers() {}
void Renderer_Headless::SetBlendMode(const BlendMode&) {}
void Renderer_Headless::DrawLayer(const Float2&, const Float2&, Rgba) {}
void Renderer_Headless::RenderDecal(const DecalDraw&) {}

uint32_t Renderer_Headless::MakeTexture(uint32_t width, uint32_t height, bool, bool) {
    const uint32_t id = nextTexture++;
    (void)width;
    (void)height;
    textures[id] = Surface();
    return id;
}

void Renderer_Headless::Upload(uint32_t textureId, Surface* surface) {
    auto found = textures.find(textureId);
    if (found == textures.end() || surface == nullptr) return;
    // Assigning into the kept image reuses its storage: a frame's upload allocates nothing.
    Surface& kept = found->second;
    kept.width = surface->width;
    kept.height = surface->height;
    kept.pixels.assign(surface->pixels.begin(), surface->pixels.end());
}

void Renderer_Headless::ReadBack(uint32_t textureId, Surface* surface) {
    auto found = textures.find(textureId);
    if (found == textures.end() || surface == nullptr) return;
    const Surface& kept = found->second;
    if (kept.width == surface->width && kept.height == surface->height && kept.pixels.size() == surface->pixels.size())
        surface->pixels = kept.pixels;
}

uint32_t Renderer_Headless::FreeTexture(uint32_t textureId) {
    textures.erase(textureId);
    return textureId;
}

void Renderer_Headless::UseTexture(uint32_t) {}
void Renderer_Headless::SetViewport(const Int2&, const Int2&) {}
void Renderer_Headless::ClearTarget(Rgba, bool) {}

const Surface* Renderer_Headless::TextureImage(uint32_t textureId) const {
    auto found = textures.find(textureId);
    return found == textures.end() ? nullptr : &found->second;
}

}  // namespace vok
