/*
 * Wraps the headless renderer so that a test can check which operations the engine asked for, in
 * what order and with what arguments. The overrides turn their arguments into doubles, hand them
 * to Record and forward to the base class, except that OpenDevice can be told to fail instead.
 * Tests read the entries through Ops and CallsTo, or directly, until Clear empties them.
 */
#include "recording_renderer.h"

namespace vok::testing {

// With recordCalls off the entry is dropped here, while the overrides still forward to the
// headless renderer.
void RecordingRenderer::Record(std::string op, std::vector<double> args) {
    if (recordCalls) calls.push_back({std::move(op), std::move(args)});
}

void RecordingRenderer::Initialise() {
    Record("Initialise");
    Renderer_Headless::Initialise();
}

Status RecordingRenderer::OpenDevice(std::vector<NativeWindow> windows, bool fullScreen, bool syncToDisplay) {
    Record("OpenDevice", {double(fullScreen), double(syncToDisplay)});
    // The attempt is already recorded, so a scripted failure shows among the calls although the
    // base class opens nothing.
    if (openDeviceResult != Status::Succeeded) return openDeviceResult;
    return Renderer_Headless::OpenDevice(std::move(windows), fullScreen, syncToDisplay);
}

Status RecordingRenderer::CloseDevice() {
    Record("CloseDevice");
    return Renderer_Headless::CloseDevice();
}

void RecordingRenderer::Present() {
    Record("Present");
    Renderer_Headless::Present();
}

void RecordingRenderer::BeginLayers() {
    Record("BeginLayers");
    Renderer_Headless::BeginLayers();
}

void RecordingRenderer::SetBlendMode(const BlendMode& mode) {
    Record("SetBlendMode", {double(int(mode))});
    Renderer_Headless::SetBlendMode(mode);
}

void RecordingRenderer::DrawLayer(const Float2& offset, const Float2& scale, Rgba tint) {
    Record("DrawLayer", {offset.x, offset.y, scale.x, scale.y, double(tint.Word())});
    Renderer_Headless::DrawLayer(offset, scale, tint);
}

void RecordingRenderer::RenderDecal(const DecalDraw& draw) {
    // A draw without a decal is recorded as -1, which no unsigned texture id can equal.
    Record("RenderDecal", {draw.decal ? double(draw.decal->textureId) : -1.0, double(draw.pointCount)});
    // Guarded by the same flag as Record, so the n-th entry here belongs to the n-th RenderDecal
    // entry in calls.
    if (recordCalls) decals.push_back(draw);
    Renderer_Headless::RenderDecal(draw);
}

uint32_t RecordingRenderer::MakeTexture(uint32_t width, uint32_t height, bool filtered, bool clamped) {
    // Forwarded first, unlike in the other overrides, because the new id is recorded last: an
    // unfiltered, clamped 16 by 8 texture that gets id 3 is kept as 16, 8, 0, 1, 3.
    const uint32_t id = Renderer_Headless::MakeTexture(width, height, filtered, clamped);
    Record("MakeTexture", {double(width), double(height), double(filtered), double(clamped), double(id)});
    return id;
}

void RecordingRenderer::SetTextureFilter(uint32_t textureId, bool filtered) {
    Record("SetTextureFilter", {double(textureId), double(filtered)});
    Renderer_Headless::SetTextureFilter(textureId, filtered);
}

void RecordingRenderer::Upload(uint32_t textureId, Surface* surface) {
    Record("Upload", {double(textureId), double(surface->width), double(surface->height)});
    Renderer_Headless::Upload(textureId, surface);
}

void RecordingRenderer::ReadBack(uint32_t textureId, Surface* surface) {
    Record("ReadBack", {double(textureId)});
    Renderer_Headless::ReadBack(textureId, surface);
}

uint32_t RecordingRenderer::FreeTexture(uint32_t textureId) {
    Record("FreeTexture", {double(textureId)});
    return Renderer_Headless::FreeTexture(textureId);
}

void RecordingRenderer::UseTexture(uint32_t textureId) {
    Record("UseTexture", {double(textureId)});
    Renderer_Headless::UseTexture(textureId);
}

void RecordingRenderer::SetViewport(const Int2& origin, const Int2& extent) {
    Record("SetViewport", {double(origin.x), double(origin.y), double(extent.x), double(extent.y)});
    Renderer_Headless::SetViewport(origin, extent);
}

void RecordingRenderer::ClearTarget(Rgba colour, bool clearDepth) {
    Record("ClearTarget", {double(colour.Word()), double(clearDepth)});
    Renderer_Headless::ClearTarget(colour, clearDepth);
}

std::vector<std::string> RecordingRenderer::Ops() const {
    std::vector<std::string> ops;
    for (const Call& call : calls) ops.push_back(call.op);
    return ops;
}

// Returns copies, so the result outlives Clear; a name that was not called gives an empty list.
std::vector<RecordingRenderer::Call> RecordingRenderer::CallsTo(const std::string& op) const {
    std::vector<Call> matching;
    for (const Call& call : calls)
        if (call.op == op) matching.push_back(call);
    return matching;
}

// Both lists are emptied together to keep them paired; recordCalls and openDeviceResult keep their
// settings.
void RecordingRenderer::Clear() {
    calls.clear();
    decals.clear();
}

}  // namespace vok::testing
