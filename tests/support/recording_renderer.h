#pragma once

#include <string>
#include <vector>

#include "kestrum/headless.h"
#include "kestrum/kestrum.h"

namespace vok::testing {

// The headless renderer, keeping every call with its arguments as well.
class RecordingRenderer : public Renderer_Headless {
public:
    struct Call {
        std::string op;
        std::vector<double> args;  // numeric arguments in order; colours as packed words
    };

    void Initialise() override;
    Status OpenDevice(std::vector<NativeWindow> windows, bool fullScreen, bool syncToDisplay) override;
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

    // Operation names only, in call order.
    std::vector<std::string> Ops() const;
    // Keeps only operation names and arguments of calls named `op`.
    std::vector<Call> CallsTo(const std::string& op) const;
    void Clear();

    Status openDeviceResult = Status::Succeeded;
    bool recordCalls = true;  // long runs switch this off and only count
    std::vector<Call> calls;
    std::vector<DecalDraw> decals;  // every RenderDecal argument, in order

private:
    void Record(std::string op, std::vector<double> args = {});
};

}  // namespace vok::testing
