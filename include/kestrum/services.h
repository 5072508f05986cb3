#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrum/layer.h"
#include "kestrum/surface.h"
#include "kestrum/types.h"

namespace vok {

class Kestrum;
struct AssetArchive;

// A window as the renderer sees it. On X11 `display` is the Display* and `window` the
// Window id; on Wayland the wl_display* and the wl_egl_window*; on Windows `display` is
// unused and `window` is the HWND.
struct NativeWindow {
    void* display = nullptr;
    std::uintptr_t window = 0;
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual Status StartApplication() = 0;
    virtual Status EndApplication() = 0;
    virtual Status StartThread() = 0;
    virtual Status EndThread() = 0;
    virtual Status OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) = 0;
    virtual Status OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) = 0;
    virtual Status SetTitle(const std::string& text) = 0;
    virtual Status EventLoop() = 0;
    virtual Status PollSystemEvents() = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void Initialise() = 0;
    virtual Status OpenDevice(std::vector<NativeWindow> windows, bool fullScreen, bool syncToDisplay) = 0;
    virtual Status CloseDevice() = 0;
    virtual void Present() = 0;
    virtual void BeginLayers() = 0;
    virtual void SetBlendMode(const BlendMode& mode) = 0;
    virtual void DrawLayer(const Float2& offset, const Float2& scale, Rgba tint) = 0;
    virtual void RenderDecal(const DecalDraw& draw) = 0;
    virtual uint32_t MakeTexture(uint32_t width, uint32_t height, bool filtered, bool clamped) = 0;
    virtual void Upload(uint32_t textureId, Surface* surface) = 0;
    virtual void ReadBack(uint32_t textureId, Surface* surface) = 0;
    virtual uint32_t FreeTexture(uint32_t textureId) = 0;
    virtual void UseTexture(uint32_t textureId) = 0;
    // `origin` is the view's lower-left corner, counted from the window's lower left, as
    // OpenGL counts it; `extent` its width and height, in window pixels.
    virtual void SetViewport(const Int2& origin, const Int2& extent) = 0;
    virtual void ClearTarget(Rgba colour, bool clearDepth) = 0;
};

class ImageLoader {
public:
    virtual ~ImageLoader() = default;
    virtual Status ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) = 0;
    // Decodes an image held in memory.
    virtual Status ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) = 0;
};

// The device sequence every platform runs on the engine thread: OpenGraphics opens the
// renderer's device on the platform's windows and sets the first viewport (its origin as
// Renderer::SetViewport takes it); EndThread closes
// the device before the window goes away.
Status OpenRendererDevice(std::vector<NativeWindow> windows, bool fullScreen, bool syncToDisplay,
                          const Int2& viewOrigin, const Int2& viewExtent);
void CloseRendererDevice();

// Process-wide state, in construction order; destroyed in reverse at exit.
extern std::unique_ptr<Renderer> rendererInstance;
extern std::unique_ptr<Platform> platformInstance;
extern std::unique_ptr<ImageLoader> imageLoaderInstance;
extern Kestrum* engineForPlatform;
extern std::atomic<bool> engineRunning;

}  // namespace vok
