// Golden-image files for the Windows build, which has no libpng: GDI+ reads and writes them.
#include "golden_png.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <vector>

namespace vok::testing {

namespace {

using namespace Gdiplus::DllExports;

// The length -1 makes both calls count the closing NUL: "a.png" gives 6, and the string built from
// the buffer stops at the NUL, with 5 characters. Text that can't be converted gives an empty
// string.
std::wstring Widen(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, buffer.data(), length);
    return std::wstring(buffer.data());
}

// GDI+ keeps 32-bit ARGB pixels as the bytes b, g, r, a; a Surface as r, g, b, a.
void SwapRedAndBlue(uint8_t* bytes, std::size_t pixels) {
    // Swapping twice restores the bytes, so the same function serves reading and writing.
    for (std::size_t i = 0; i < pixels; ++i) std::swap(bytes[4 * i], bytes[4 * i + 2]);
}

}  // namespace

// GDI+ must have been started before this is called. `image` changes only on success, since the
// pixels are gathered in `result` first.
bool ReadPng(const std::string& path, Surface& image) {
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromFile(Widen(path).c_str(), &bitmap) != Gdiplus::Ok) return false;
    UINT width = 0, height = 0;
    GdipGetImageWidth(bitmap, &width);
    GdipGetImageHeight(bitmap, &height);
    Surface result(static_cast<int32_t>(width), static_cast<int32_t>(height));
    Gdiplus::BitmapData data{};
    data.Width = width;
    data.Height = height;
    // Bytes from one row to the next, without padding, as a Surface's pixels lie: a width of 3
    // gives 12.
    data.Stride = INT(width * 4);
    data.PixelFormat = PixelFormat32bppARGB;
    // ImageLockModeUserInputBuf makes GDI+ write into this memory instead of a buffer of its own,
    // so size, stride and address must be set before the lock.
    data.Scan0 = result.pixels.data();
    const Gdiplus::GpRect all(0, 0, INT(width), INT(height));
    const bool read =
        GdipBitmapLockBits(bitmap, &all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                           PixelFormat32bppARGB, &data) == Gdiplus::Ok;
    // Only a lock that succeeded is undone, while the bitmap is disposed of either way.
    if (read) GdipBitmapUnlockBits(bitmap, &data);
    GdipDisposeImage(bitmap);
    if (!read) return false;
    SwapRedAndBlue(reinterpret_cast<uint8_t*>(result.pixels.data()), result.pixels.size());
    image = std::move(result);
    return true;
}

bool WritePng(const std::string& path, const Surface& image) {
    // The swap works in place, so it is done on a copy and the caller's image stays as it was.
    std::vector<Rgba> pixels = image.pixels;
    SwapRedAndBlue(reinterpret_cast<uint8_t*>(pixels.data()), pixels.size());
    Gdiplus::GpBitmap* bitmap = nullptr;
    // The bitmap uses the memory of `pixels` without copying it, so the vector must stay alive and
    // unresized until GdipDisposeImage.
    if (GdipCreateBitmapFromScan0(image.width, image.height, image.width * 4, PixelFormat32bppARGB,
                                  reinterpret_cast<BYTE*>(pixels.data()), &bitmap) != Gdiplus::Ok)
        return false;
    // The PNG encoder of GDI+.
    const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    const bool written = GdipSaveImageToFile(bitmap, Widen(path).c_str(), &png, nullptr) == Gdiplus::Ok;
    GdipDisposeImage(bitmap);
    return written;
}

}  // namespace vok::testing
