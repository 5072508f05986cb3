/*
 * Draws layers and decals with immediate-mode OpenGL on the thread where the context is current.
 * OpenDevice gets that context from the binding's call table, and CloseDevice gives it back; the
 * drawing methods do not check for it, so they need an open device. BeginLayers starts each round
 * of drawing with a known blend state, which SetBlendMode then tracks in `blendMode` to leave out
 * repeated calls. Texture methods work on the texture bound last, so the order of MakeTexture,
 * UseTexture and Upload matters.
 */
#include "renderer_ogl10.h"

#include <utility>

#include "gl_context.h"
#include "kestrum/layer.h"
#include "kestrum/surface.h"

#include <GL/gl.h>

#include "gl_draw_rules.h"
#include "window_readback.h"

namespace vok {

void Renderer_OGL10::Initialise() {}

// Only the first window is used. On failure the members keep their values, and the binding's
// `create` has already reported the cause unless the list was empty.
Status Renderer_OGL10::OpenDevice(std::vector<NativeWindow> windows, bool, bool sync) {
    const std::vector<NativeWindow> consumed = std::move(windows);
    if (consumed.empty()) return Status::Failed;
    GlContext* context = contextCalls->create(consumed.front(), sync);
    if (context == nullptr) return Status::Failed;
    glContext = context;
    syncToDisplay = sync;
    glEnable(GL_TEXTURE_2D);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    return Status::Succeeded;
}

// Without a context the value is only stored, and OpenDevice later replaces it with its own
// argument.
void Renderer_OGL10::SetSyncToDisplay(bool sync) {
    syncToDisplay = sync;
    if (glContext != nullptr) contextCalls->setSync(glContext, sync);
}

Status Renderer_OGL10::CloseDevice() {
    if (glContext != nullptr) contextCalls->destroy(glContext);
    // Cleared so that a second close, or a Present after closing, does nothing.
    glContext = nullptr;
    return Status::Succeeded;
}

void Renderer_OGL10::Present() {
    if (glContext != nullptr) contextCalls->swapBuffers(glContext, syncToDisplay);
}

void Renderer_OGL10::BeginLayers() {
    glEnable(GL_BLEND);
    // Sets the field and the GL state together instead of calling SetBlendMode, which would return
    // early if the field already said Alpha, even when a new context still has OpenGL's default
    // factors.
    blendMode = int32_t(BlendMode::Alpha);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void Renderer_OGL10::SetBlendMode(const BlendMode& mode) {
    const int32_t value = int32_t(mode);
    if (value == blendMode) return;
    // A value outside BlendMode keeps the factors in force but is still stored, so going back to
    // the earlier mode issues the call again. Outline and Skip must be stored too, because
    // RenderDecal reads them from the field.
    if (const BlendFactors* factors = BlendFactorsFor(value)) glBlendFunc(factors->source, factors->destination);
    blendMode = value;
}

// A layer is drawn with plain alpha blending whatever the last decal selected.
void Renderer_OGL10::DrawLayer(const Float2& offset, const Float2& scale, Rgba tint) {
    SetBlendMode(BlendMode::Alpha);
    // Offset and scale pick a part of the bound texture, while the rectangle stays fixed at -1 to
    // 1. Offset (0.25, 0) with scale (0.5, 1) gives left 0.25 and right 0.75, so the middle half
    // of the texture fills the full width.
    const float left = offset.x;
    const float top = offset.y;
    const float right = offset.x + scale.x;
    const float bottom = offset.y + scale.y;
    glBegin(GL_QUADS);
    glColor4ub(tint.r, tint.g, tint.b, tint.a);
    glTexCoord2f(left, bottom);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(left, top);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glTexCoord2f(right, top);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(right, bottom);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glEnd();
}

void Renderer_OGL10::RenderDecal(const DecalDraw& draw) {
    SetBlendMode(draw.blendMode);
    glBindTexture(GL_TEXTURE_2D, draw.decal != nullptr ? draw.decal->textureId : 0);
    // A skipped decal has still changed the blend mode and the bound texture by this point.
    if (blendMode == int32_t(BlendMode::Skip)) return;
    GLenum primitive = GL_TRIANGLES;
    // A polygon kind without a primitive draws nothing: vertices outside a begin/end pair
    // are undefined in OpenGL.
    if (!PrimitiveFor(blendMode, draw.polygonKind, primitive)) return;
    glBegin(primitive);
    for (uint32_t i = 0; i < draw.pointCount; ++i) {
        const Rgba tint = draw.tints[i];
        glColor4ub(tint.r, tint.g, tint.b, tint.a);
        // OpenGL divides the coordinates by the fourth one at each pixel, which keeps the texture
        // in perspective on a warped decal. With x = 0.25 and w = 0.5 the texture is sampled at
        // 0.5.
        glTexCoord4f(draw.texCoords[i].x, draw.texCoords[i].y, 0.0f, draw.wValues[i]);
        glVertex2f(draw.positions[i].x, draw.positions[i].y);
    }
    glEnd();
}

// The size is unused because Upload defines the storage. The new texture stays bound, ready for
// that upload.
uint32_t Renderer_OGL10::MakeTexture(uint32_t, uint32_t, bool filtered, bool clamped) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    if (filtered) {
        // The minifying filter has to be set: OpenGL's default expects mipmaps, and with only
        // level 0 uploaded the texture would count as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    const GLint wrap = clamped ? GL_CLAMP : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Multiplies each texel by the vertex colour, which is how tints take effect.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(GL_MODULATE));
    return id;
}

// Leaves `textureId` bound in place of the texture that was bound before.
void Renderer_OGL10::SetTextureFilter(uint32_t textureId, bool filtered) {
    glBindTexture(GL_TEXTURE_2D, textureId);
    const GLint filter = filtered ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// Ignores the id and replaces the whole image of the bound texture, so the right one must be bound
// first.
void Renderer_OGL10::Upload(uint32_t, Surface* surface) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, surface->width, surface->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 surface->pixels.data());
}

// Reads the framebuffer, not a texture, starting at the lower left corner. The surface's pixels
// must already hold width times height entries.
void Renderer_OGL10::ReadBack(uint32_t, Surface* surface) {
    glReadPixels(0, 0, surface->width, surface->height, GL_RGBA, GL_UNSIGNED_BYTE, surface->pixels.data());
}

// The id comes back unchanged whether or not anything was deleted.
uint32_t Renderer_OGL10::FreeTexture(uint32_t textureId) {
    // Decals outlive the device: the engine destroys them on the main thread after it closed.
    if (!contextCalls->isCurrent()) return textureId;
    const GLuint id = textureId;
    glDeleteTextures(1, &id);
    return textureId;
}

void Renderer_OGL10::UseTexture(uint32_t textureId) { glBindTexture(GL_TEXTURE_2D, textureId); }

void Renderer_OGL10::SetViewport(const Int2& origin, const Int2& extent) {
    glViewport(origin.x, origin.y, extent.x, extent.y);
}

void Renderer_OGL10::ClearTarget(Rgba colour, bool clearDepth) {
    glClearColor(float(colour.r) / 255.0f, float(colour.g) / 255.0f, float(colour.b) / 255.0f,
                 float(colour.a) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (clearDepth) glClear(GL_DEPTH_BUFFER_BIT);
}

Status Renderer_OGL10::ReadWindow(Surface& picture) {
    if (glContext == nullptr || picture.width <= 0 || picture.height <= 0) return Status::Failed;
    // Width and height are set by the caller; the buffer must have its full size before OpenGL
    // writes into it. The casts make the product a std::size_t, not an int.
    picture.pixels.assign(std::size_t(picture.width) * std::size_t(picture.height), Rgba());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // In a double-buffered context this reads the back buffer, whose content is undefined after a
    // swap, so the picture has to be taken before Present.
    glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
    FinishWindowPicture(picture);
    return Status::Succeeded;
}

}  // namespace vok
