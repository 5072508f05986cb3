#pragma once

#include <cstdint>
#include <vector>

#include "kestrum/services.h"

namespace vok {

struct GlContext;
struct GlContextCalls;

// Presents the engine's layers and decals through fixed-function OpenGL 1.0 in immediate
// mode, and owns the GPU textures behind decals. Used on the engine thread while the
// device is open; FreeTexture may also come from another thread, and then does nothing.
// The context comes from the binding that the window's backend gives (gl_context.h).
class Renderer_OGL10 : public Renderer {
public:
    // `context` must outlive the renderer: the bindings' tables are static.
    explicit Renderer_OGL10(const GlContextCalls& context) : contextCalls(&context) {}
    ~Renderer_OGL10() override = default;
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
    void ReadBack(uint32_t textureId, Surface* surface) override;
    uint32_t FreeTexture(uint32_t textureId) override;
    void UseTexture(uint32_t textureId) override;
    void SetViewport(const Int2& origin, const Int2& extent) override;
    void ClearTarget(Rgba colour, bool clearDepth) override;
    Status ReadWindow(Surface& picture) override;

private:
    const GlContextCalls* contextCalls;
    GlContext* glContext = nullptr;
    bool syncToDisplay = false;
    // The BlendMode value last selected; -1 until the first selection.
    int32_t blendMode = -1;
};

}  // namespace vok
