/*
 * Reads and writes golden images through libpng's simplified API, which converts between the
 * file's own format and the 8-bit RGBA pixels of a Surface.
 */
#include "golden_png.h"

#include <png.h>

#include <cstring>

namespace vok::testing {

bool ReadPng(const std::string& path, Surface& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    Surface result(int32_t(png.width), int32_t(png.height));
    // A row stride of 0 means tightly packed rows.
    if (!png_image_finish_read(&png, nullptr, result.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    // Assigned only once the whole file has decoded, so a failed read leaves the caller's image as
    // it was.
    image = std::move(result);
    return true;
}

bool WritePng(const std::string& path, const Surface& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

}  // namespace vok::testing
