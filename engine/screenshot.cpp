/*
 * Saves pictures as PNG files by two routes. SaveScreenshot composes the shown layers on the CPU
 * at canvas size and writes the file at once. SaveWindowScreenshot only records a path, and a
 * later TakeWindowScreenshot reads the window's own pixels back through the renderer.
 * SaveScreenshotOnKey picks a free file name and chooses the route by Shift.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "kestrum/errors.h"
#include "kestrum/kestrum.h"
#include "kestrum/screenshot.h"
#include "tint.h"

namespace vok {

namespace {

using drawing::Modulate;

// Weighted average in 32 bits, where adding 127 rounds to nearest. Source 200 over destination 100
// at alpha 128 gives (25600 + 12700 + 127) / 255 = 150; alpha 0 and 255 return destination and
// source exactly.
uint8_t Mix(uint8_t source, uint8_t destination, uint32_t alpha) {
    return uint8_t((uint32_t(source) * alpha + uint32_t(destination) * (255 - alpha) + 127) / 255);
}

// The texel that nearest sampling of a clamped texture picks for coordinate u.
int32_t NearestTexel(float u, int32_t size) {
    const int32_t texel = TruncateToInt(std::floor(u * float(size)));
    // With size 4, u = 1.0 gives texel 4, clamped to 3, and u = -0.1 gives -1, clamped to 0. The
    // size must be positive, which DrawLayerOver checks first.
    return std::clamp(texel, 0, size - 1);
}

// Draws one layer over `picture` the way the renderer does: its surface stretched over
// the whole view from `offset` across `scale`, multiplied by the tint, alpha-blended.
void DrawLayerOver(Surface& picture, const Layer& layer) {
    const Surface& texture = *layer.image.surface;
    if (texture.width <= 0 || texture.height <= 0) return;
    const float w = float(picture.width), h = float(picture.height);
    for (int32_t y = 0; y < picture.height; ++y) {
        // The half samples at pixel centres: a 2-row picture over a 4-row texture, at offset 0 and
        // scale 1, reads rows 1 and 3.
        const int32_t ty = NearestTexel(layer.offset.y + layer.scale.y * ((float(y) + 0.5f) / h), texture.height);
        for (int32_t x = 0; x < picture.width; ++x) {
            const int32_t tx = NearestTexel(layer.offset.x + layer.scale.x * ((float(x) + 0.5f) / w), texture.width);
            const Rgba texel = texture.pixels[std::size_t(ty) * std::size_t(texture.width) + std::size_t(tx)];
            const uint32_t alpha = Modulate(texel.a, layer.tint.a);
            Rgba& p = picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
            p = Rgba(Mix(Modulate(texel.r, layer.tint.r), p.r, alpha), Mix(Modulate(texel.g, layer.tint.g), p.g, alpha),
                     Mix(Modulate(texel.b, layer.tint.b), p.b, alpha), 255);
        }
    }
}

}  // namespace

std::string NextScreenshotPath(const std::string& directory) {
    // Far more than anyone keeps; only bounds the search.
    constexpr int kMaxNumber = 999999;
    // The lowest free number wins, so gaps left by deleted files are filled again. A path whose
    // check fails counts as taken.
    for (int n = 1; n <= kMaxNumber; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "screenshot-%04d.png", n);
        const std::filesystem::path path = std::filesystem::path(directory) / name;
        std::error_code error;
        if (!std::filesystem::exists(path, error) && !error) return path.string();
    }
    return std::string();
}

Status Kestrum::SaveScreenshot(const std::string& path) {
    if (layers.stack.empty() || view.canvasSize.x <= 0 || view.canvasSize.y <= 0) return Status::Failed;
    // The view is cleared to opaque black before the layers are drawn, the last one first.
    Surface picture(view.canvasSize.x, view.canvasSize.y);
    // Testing n before decrementing it lets the unsigned index run from size - 1 down to 0, so
    // layer 0 ends on top.
    for (std::size_t n = layers.stack.size(); n-- > 0;) {
        const Layer& layer = layers.stack[n];
        if (layer.shown && !layer.customDraw && layer.image.surface) DrawLayerOver(picture, layer);
    }
    return SavePng(picture, path);
}

namespace {

// The full path to show for a saved picture; `path` itself when it has none.
std::string ShownPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path shown = std::filesystem::absolute(path, error);
    return error ? path : shown.string();
}

void ReportSaved(Status saved, const std::string& path) {
    if (saved == Status::Succeeded) {
        std::cout << "Screenshot saved to " << ShownPath(path) << std::endl;
    } else {
        ReportError(ErrorCode::ScreenshotNotSaved,
                    "cannot save a screenshot to " + ShownPath(path) + "; check that the folder is writable");
    }
}

}  // namespace

void Kestrum::SaveWindowScreenshot(const std::string& path) { windowScreenshotPath = path; }

void Kestrum::TakeWindowScreenshot() {
    if (windowScreenshotPath.empty()) return;
    const std::string path = std::move(windowScreenshotPath);
    // A moved-from string may still hold text, so it is cleared explicitly; otherwise the next
    // call could take the same request again.
    windowScreenshotPath.clear();
    Surface picture;
    picture.width = view.frameClientWidth;
    picture.height = view.frameClientHeight;
    Status saved = Status::Failed;
    // Only the size is set beforehand: ReadWindow has to supply exactly width x height pixels, or
    // SavePng fails.
    if (picture.width > 0 && picture.height > 0 && rendererInstance->ReadWindow(picture) == Status::Succeeded)
        saved = SavePng(picture, path);
    ReportSaved(saved, path);
}

void Kestrum::SaveScreenshotOnKey(KeyCode key) {
    if (!KeyState(key).wentDown) return;
    const std::string path = NextScreenshotPath(std::string());
    if (path.empty()) {
        ReportError(ErrorCode::ScreenshotNumbersTaken,
                    "cannot save a screenshot: every screenshot number is taken; move the old screenshots away");
        return;
    }
    if (KeyState(KeyCode::Shift).isDown) {
        // Nothing is reported yet; TakeWindowScreenshot does that once the outcome is known.
        SaveWindowScreenshot(path);
        return;
    }
    ReportSaved(SaveScreenshot(path), path);
}

}  // namespace vok
