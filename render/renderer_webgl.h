#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "kestrum/services.h"
#include "webgl_frame.h"

namespace vok {

class WebGlPresenter;

// The page's canvas that the browser build draws into.
constexpr char kWebCanvasSelector[] = "#canvas";

// Presents the engine's layers and decals with WebGL, with the results of Renderer_OGL10:
// the same blend functions, texture sampling, primitives and viewport.
//
// A WebGL context belongs to one thread of the page, and a worker's canvas is shown only
// when the worker returns to the browser between frames, which the engine thread never
// does. So the engine thread records each frame's operations, and Present hands the frame
// to the page's main thread, which replays it on the canvas (WebGlPresenter) while the
// engine thread records the next one. Present waits only while the page still replays the
// frame before; with display sync on, the page replays each frame in its next animation
// frame, so Present follows the display's rate.
//
// Used on the engine thread while the device is open. Calls from another thread, or while
// the device is closed, do nothing (MakeTexture then returns 0): textures die with the
// page's context when the device closes.
class Renderer_WebGL : public Renderer {
public:
    Renderer_WebGL();
    ~Renderer_WebGL() override;
    void Initialise() override;
    Status OpenDevice(std::vector<NativeWindow> windows, bool fullScreen, bool syncToDisplay) override;
    void SetSyncToDisplay(bool syncToDisplay) override;
    Status CloseDevice() override;
    void Present() override;
    void BeginLayers() override;
    void SetBlendMode(const BlendMode& mode) override;
    void DrawLayer(const Float2& offset, const Float2& scale, Rgba tint) override;
    void RenderDecal(const DecalDraw& draw) override;
    uint32_t MakeTexture(uint32_t width, uint32_t height, bool filtered, bool clamped) override;
    void SetTextureFilter(uint32_t textureId, bool filtered) override;
    void Upload(uint32_t textureId, Surface* surface) override;
    // Reads the lower-left width x height block of the frame drawn so far, bottom row first
    // as glReadPixels gives it; waits for the page to draw that far.
    void ReadBack(uint32_t textureId, Surface* surface) override;
    uint32_t FreeTexture(uint32_t textureId) override;
    void UseTexture(uint32_t textureId) override;
    void SetViewport(const Int2& origin, const Int2& extent) override;
    void ClearTarget(Rgba colour, bool clearDepth) override;
    Status ReadWindow(Surface& picture) override;

private:
    bool Recording() const;
    WebGlCommand& Record(WebGlOp op);
    // Hands the recorded frame to the page and starts recording the next.
    void Submit();
    // Returns once the page has replayed every frame handed to it.
    void WaitForPage();

    WebGlPresenter* presenter = nullptr;  // lives on the page's main thread
    std::thread::id deviceThread;
    std::atomic<bool> deviceOpen{false};
    bool syncToDisplay = false;
    // Frames alternate: one is recorded while the page replays the other.
    WebGlFrame frames[2];
    int recording = 0;
    // 1 from a frame's hand-over until the page has replayed it; a futex word.
    alignas(4) std::atomic<uint32_t> pageBusy{0};
    // The BlendMode value last selected; -1 until the first selection.
    int32_t blendMode = -1;
    uint32_t nextTexture = 1;
};

}  // namespace vok
