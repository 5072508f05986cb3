#include "image_loader_gdiplus.h"

#include "windows_include.h"
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <vector>

#include "image_front.h"
#include "png_stream_decoder.h"
#include "utf16.h"

namespace vok {

namespace {

using namespace Gdiplus::DllExports;

// Copies a decoded bitmap into the pixels in one call: GDI+ writes straight alpha
// 0xAARRGGBB words into them, which a swap of red and blue makes bytes r, g, b, a.
bool Deliver(Gdiplus::GpBitmap* bitmap, ImageHeader& header, const KestrumDecodeLimits& limits,
             std::vector<Rgba>& pixels) {
    UINT width = 0;
    UINT height = 0;
    GdipGetImageWidth(bitmap, &width);
    GdipGetImageHeight(bitmap, &height);
    // The front half has checked the size of every format whose header it reads.
    const bool claimed = header.width != 0;
    if (claimed ? width > header.width || height > header.height : !KestrumFitsLimits(width, height, &limits)) return false;
    header.width = width;
    header.height = height;
    pixels.resize(std::size_t(width) * height);
    const Gdiplus::GpRect all(0, 0, INT(width), INT(height));
    Gdiplus::BitmapData locked{};
    locked.Width = width;
    locked.Height = height;
    locked.Stride = INT(width * 4);
    locked.PixelFormat = PixelFormat32bppARGB;
    locked.Scan0 = pixels.data();
    if (GdipBitmapLockBits(bitmap, &all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                           PixelFormat32bppARGB, &locked) != Gdiplus::Ok) {
        return false;
    }
    GdipBitmapUnlockBits(bitmap, &locked);
    for (Rgba& pixel : pixels) std::swap(pixel.r, pixel.b);
    return true;
}

// A PNG through the streaming decoder, straight into the pixels.
bool DecodePng(const ImageBytes& bytes, ImageHeader& header, const KestrumDecodeLimits& limits,
               std::vector<Rgba>& pixels) {
    std::size_t at = 0;
    const PngByteReader read = [&bytes, &at](uint8_t* out, std::size_t count) -> std::size_t {
        if (bytes.file) {
            bytes.file->read(reinterpret_cast<char*>(out), std::streamsize(count));
            return std::size_t(bytes.file->gcount());
        }
        const std::size_t copied = std::min(count, bytes.size - at);
        std::memcpy(out, bytes.data + at, copied);
        at += copied;
        return copied;
    };
    return DecodePngStream(read, limits, pixels, header.width, header.height);
}

// The back half: PNG through the streaming decoder, which holds the image once; every
// other format through GDI+, which opens a file by its name and decodes bytes through a
// memory stream. The bitmap and its stream stay alive together: GDI+ may read the stream
// until disposal.
class GdiplusDecoder : public ImageDecoder {
public:
    bool Decode(const ImageBytes& bytes, ImageHeader& header, const KestrumDecodeLimits& limits,
                std::vector<Rgba>& pixels) override {
        if (header.format == ImageFormat::Png) return DecodePng(bytes, header, limits, pixels);
        IStream* stream = nullptr;
        Gdiplus::GpBitmap* bitmap = nullptr;
        Gdiplus::GpStatus created = Gdiplus::GenericError;
        if (bytes.file) {
            created = GdipCreateBitmapFromFile(WidenUtf8(bytes.path).c_str(), &bitmap);
        } else if (bytes.size <= UINT_MAX) {
            // The stream keeps a copy of the bytes.
            stream = SHCreateMemStream(bytes.data, UINT(bytes.size));
            if (stream != nullptr) created = GdipCreateBitmapFromStream(stream, &bitmap);
        }
        const bool decoded = created == Gdiplus::Ok && bitmap != nullptr && Deliver(bitmap, header, limits, pixels);
        if (bitmap != nullptr) GdipDisposeImage(bitmap);
        if (stream != nullptr) stream->Release();
        return decoded;
    }
};

}  // namespace

ImageLoader_GDIPlus::~ImageLoader_GDIPlus() = default;

Status ImageLoader_GDIPlus::ReadImage(Surface& surface, const std::string& path, AssetArchive* archive) {
    GdiplusDecoder decoder;
    return ReadImageWith(decoder, surface, path, archive);
}

Status ImageLoader_GDIPlus::ReadImageFromMemory(Surface& surface, const uint8_t* bytes, std::size_t size) {
    GdiplusDecoder decoder;
    return ReadImageFromMemoryWith(decoder, surface, bytes, size);
}

}  // namespace vok
