#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vok {

enum class ImageFormat { Unknown, Png, Jpeg, Gif, Bmp, Tiff, Ico };

// What an image's first bytes say, read without decoding a pixel: its format, and the
// size its header claims. A file that holds several images (GIF frames, icon entries)
// claims the largest width and the largest height among them and its canvas.
struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    // 0 when the format is unknown, or when its header is damaged or cut short.
    uint32_t width = 0;
    uint32_t height = 0;
    // The bytes of compressed pixel data the image holds (a PNG's IDAT chunks, a JPEG's
    // bytes from its first scan on), and the fewest that could hold the pixels its header
    // claims. A lossless coder expands its data a bounded number of times, so data shorter
    // than `leastDataBytes` cannot be the image the header claims. Both 0 where the format
    // gives no such bound (arithmetic-coded JPEG, GIF, BMP, TIFF, icons).
    uint64_t dataBytes = 0;
    uint64_t leastDataBytes = 0;
    // The file ends before the image does: a PNG without its IEND chunk, a JPEG without
    // its EOI marker. The libpng and libjpeg loaders refuse such a file; GDI+ would make
    // up the rest.
    bool cutShort = false;
};

// Copies up to `count` bytes from `offset` of the image into `out` and returns how many
// it copied: fewer only at the image's end.
using ImageByteReader = std::function<std::size_t(uint64_t offset, uint8_t* out, std::size_t count)>;

// Reads as little as the format needs: the first chunk of a PNG, the markers of a JPEG
// up to its frame header, the first directory of a TIFF, the block structure of a GIF
// (skipping its pixel data); for PNG and JPEG also the chunk or segment headers as far as
// they need for the data bound (a PNG's chunks to IEND, a JPEG's segments to its first
// scan, then its data to EOI) and where the image ends. Standard C++ only; reads through
// `read`, in blocks.
ImageHeader ReadImageHeader(const ImageByteReader& read);
ImageHeader ReadImageHeader(const uint8_t* bytes, std::size_t size);

// Whether a JPEG marker starts a frame header: SOF0 to SOF15, less DHT (C4), JPG (C8) and
// DAC (CC).
bool IsJpegFrameMarker(int marker);

}  // namespace vok
