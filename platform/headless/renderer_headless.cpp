/*
 * Runs the renderer without a window or GPU: drawing calls are only recorded, and pixels are made
 * on the CPU when ReadWindow is called. DrawLayer and RenderDecal each store a draw together with
 * the viewport and texture id in force, while the textures live in a table keyed by id.
 * ClearTarget starts a new list, so a picture of a frame has to be read before the next clear.
 * Present counts frames and, at a limit taken from the environment, may save a screenshot and then
 * asks the engine to stop.
 */
#include "kestrum/headless.h"

#include <cstdlib>

#include "kestrum/errors.h"
#include "kestrum/kestrum.h"
#include "kestrum/screenshot.h"
#include "window_composer.h"

namespace vok {

Renderer_Headless::Renderer_Headless() {
    if (const char* frames = std::getenv("KESTRUM_HEADLESS_FRAMES")) {
        // atoll gives 0 for text that is not a number, so "abc", "0" and "-5" all end up as 0,
        // which Present takes as no limit.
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

// The end of a frame, on the engine thread, with the frame's draws still in place.
void Renderer_Headless::Present() {
    ++framesPresented;
    // Testing for equality makes the stop happen on one frame only: with a limit of 3, the third
    // call goes on from here and the fourth returns again.
    if (frameLimit == 0 || framesPresented != frameLimit || engineForPlatform == nullptr) return;
    Kestrum& engine = *engineForPlatform;
    if (!screenshotPath.empty()) {
        Surface picture;
        const Int2 size = engine.WindowSize();
        picture.width = size.x;
        picture.height = size.y;
        // Only the size is set beforehand, because composing allocates the pixels. If composing
        // fails, the || skips SavePng, and the engine is still asked to stop after the error
        // report.
        if (ReadWindow(picture) != Status::Succeeded || SavePng(picture, screenshotPath) != Status::Succeeded)
            ReportError(ErrorCode::ScreenshotNotSaved, "cannot save the screenshot " + screenshotPath +
                                                           "; check that its folder exists and is writable");
    }
    engine.RequestStop();
}

// Each recorded draw keeps its own blend mode; a layer always blends with alpha.
void Renderer_Headless::BeginLayers() {}
void Renderer_Headless::SetBlendMode(const BlendMode&) {}

// Entries are recycled from frame to frame to keep their vectors' storage. A returned entry can
// therefore still hold an older draw, and the caller must overwrite every field of its draw.
Renderer_Headless::FrameDraw& Renderer_Headless::RecordDraw(uint32_t textureId) {
    if (frameDrawCount == frameDraws.size()) frameDraws.emplace_back();
    FrameDraw& entry = frameDraws[frameDrawCount++];
    entry.textureId = textureId;
    entry.viewOrigin = viewOrigin;
    entry.viewExtent = viewExtent;
    return entry;
}

// The layer's quad as the OpenGL renderer draws it, always with plain alpha blending.
void Renderer_Headless::DrawLayer(const Float2& offset, const Float2& scale, Rgba tint) {
    // The quad fills the viewport. Positions have y up but texture rows run downward, so the lower
    // corners take the bottom coordinate: offset (0.25, 0) with scale (0.5, 1) shows u from 0.25
    // to 0.75 and puts v = 1 at the lower edge.
    DecalDraw& draw = RecordDraw(currentTexture).draw;
    const float left = offset.x, top = offset.y, right = offset.x + scale.x, bottom = offset.y + scale.y;
    draw.decal = nullptr;
    draw.positions.assign({{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}});
    draw.texCoords.assign({{left, bottom}, {left, top}, {right, top}, {right, bottom}});
    draw.wValues.assign(4, 1.0f);
    draw.tints.assign(4, tint);
    draw.blendMode = BlendMode::Alpha;
    draw.polygonKind = PolygonKind::Fan;
    draw.pointCount = 4;
}

void Renderer_Headless::RenderDecal(const DecalDraw& draw) {
    // Texture 0 has no image: the points' colours alone, as in OpenGL.
    FrameDraw& entry = RecordDraw(draw.decal != nullptr ? draw.decal->textureId : 0);
    // The texture id is already in the entry, so no pointer to the caller's decal is kept for the
    // later composition.
    entry.draw.decal = nullptr;
    entry.draw.positions.assign(draw.positions.begin(), draw.positions.end());
    entry.draw.texCoords.assign(draw.texCoords.begin(), draw.texCoords.end());
    entry.draw.wValues.assign(draw.wValues.begin(), draw.wValues.end());
    entry.draw.tints.assign(draw.tints.begin(), draw.tints.end());
    entry.draw.blendMode = draw.blendMode;
    entry.draw.polygonKind = draw.polygonKind;
    entry.draw.pointCount = draw.pointCount;
}

// The size is ignored: the image stays empty until Upload, and a draw composed before that shows
// its colours alone.
uint32_t Renderer_Headless::MakeTexture(uint32_t, uint32_t, bool filtered, bool clamped) {
    const uint32_t id = nextTexture++;
    Texture& texture = textures[id];
    texture.filtered = filtered;
    texture.clamped = clamped;
    return id;
}

void Renderer_Headless::SetTextureFilter(uint32_t textureId, bool filtered) {
    auto found = textures.find(textureId);
    if (found != textures.end()) found->second.filtered = filtered;
}

void Renderer_Headless::Upload(uint32_t textureId, Surface* surface) {
    auto found = textures.find(textureId);
    if (found == textures.end() || surface == nullptr) return;
    // Assigning into the kept image reuses its storage: a frame's upload allocates nothing.
    Surface& kept = found->second.image;
    kept.width = surface->width;
    kept.height = surface->height;
    kept.pixels.assign(surface->pixels.begin(), surface->pixels.end());
}

void Renderer_Headless::ReadBack(uint32_t textureId, Surface* surface) {
    auto found = textures.find(textureId);
    if (found == textures.end() || surface == nullptr) return;
    const Surface& kept = found->second.image;
    // The caller must size the surface beforehand; on any mismatch it is left untouched.
    if (kept.width == surface->width && kept.height == surface->height && kept.pixels.size() == surface->pixels.size())
        surface->pixels = kept.pixels;
}

uint32_t Renderer_Headless::FreeTexture(uint32_t textureId) {
    textures.erase(textureId);
    return textureId;
}

void Renderer_Headless::UseTexture(uint32_t textureId) { currentTexture = textureId; }

// Affects later draws only, since RecordDraw copies the viewport into each entry.
void Renderer_Headless::SetViewport(const Int2& origin, const Int2& extent) {
    viewOrigin = origin;
    viewExtent = extent;
}

// The start of a frame's drawing: what was recorded before is dropped.
void Renderer_Headless::ClearTarget(Rgba colour, bool) {
    clearColour = colour;
    // Only the count is reset; the entries stay for RecordDraw to reuse.
    frameDrawCount = 0;
}

// Composes the frame from its recorded draws, with each texture's image as it is now: the
// engine uploads a texture before its first draw in a frame and not again in that frame.
Status Renderer_Headless::ReadWindow(Surface& picture) {
    if (picture.width <= 0 || picture.height <= 0) return Status::Failed;
    WindowComposer composer;
    composer.Begin(picture, {picture.width, picture.height}, clearColour);
    // Recorded order matters, because each draw blends over the result of those before it.
    for (std::size_t i = 0; i < frameDrawCount; ++i) {
        const FrameDraw& entry = frameDraws[i];
        ComposerTexture texture;
        auto found = textures.find(entry.textureId);
        // An id not in the table, such as one freed since the draw was recorded, leaves the image
        // null and the polygon is drawn untextured.
        if (found != textures.end()) {
            texture.image = &found->second.image;
            texture.filtered = found->second.filtered;
            texture.clamped = found->second.clamped;
        }
        composer.SetViewport(entry.viewOrigin, entry.viewExtent);
        composer.Draw(picture, entry.draw, texture);
    }
    return Status::Succeeded;
}

// The pointer refers to the stored image itself: a later Upload changes what it shows, and
// FreeTexture leaves it dangling. An unknown id gives null.
const Surface* Renderer_Headless::TextureImage(uint32_t textureId) const {
    auto found = textures.find(textureId);
    return found == textures.end() ? nullptr : &found->second.image;
}

}  // namespace vok
