#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "image_header.h"
#include "image_limits.h"
#include "kestrum/resource.h"
#include "kestrum/surface.h"
#include "kestrum/types.h"

namespace vok {

// The front half that every image loader shares, in standard C++: it finds the bytes of
// an image, checks the size its header claims, and leaves only the decoding to the
// loader's back end. A loader forwards both ImageLoader operations to ReadImageWith and
// ReadImageFromMemoryWith, with an ImageDecoder of its own.
//
// What the front half does, for every loader alike:
//  - every call first empties the surface and sets its width and height to 0; only a
//    call that returns Succeeded fills them again, so a failed call leaves them at 0;
//  - without an archive `path` names a file (UTF-8): NotFound when nothing exists there
//    (a path holding a NUL byte included); Failed for anything but a regular file (a
//    folder, a FIFO, a device), which is never opened, so it cannot block;
//  - with an archive `path` names an entry: Failed when the directory has no such entry
//    or the archive no stream; the entry's bytes are read whole (see ResourceBuffer);
//  - a file, an entry (by the size the archive claims) or bytes in memory longer than
//    limits.maxImageBytes fail before a byte is read, with one report (ImageTooLong);
//  - the header is read (image_header.h) before any pixel is decoded: a format the header
//    reader knows must claim a size within the limits, and a PNG or JPEG must hold enough
//    compressed data for that size (ImageHeader::leastDataBytes) and its end (IEND, EOI),
//    or the call fails at once;
//  - the decoded image may be no wider and no higher than the header claimed (a file of
//    several images claims the largest; the decoder may take another), and must fit
//    the limits.

// The bytes of one image, as the front half hands them to a decoder: either in memory,
// or an open regular file.
struct ImageBytes {
    // In memory: `size` bytes from `data` (an archive entry, or the caller's bytes).
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    // Or a file, open in binary mode and positioned at its first byte, with its UTF-8
    // path for decoders that open files by name.
    std::istream* file = nullptr;
    std::string path;
};

// The back half of a loader: its decoder.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;

    // Decodes the image into `pixels`, which are empty on entry, and sets `header`'s
    // width and height to the decoded size: width x height pixels, row after row,
    // straight alpha. On entry `header` holds what the front half read: a size within
    // `limits` that the image may not exceed; or, for a format the header reader does
    // not know, 0 x 0, and then the decoder checks the size with KestrumFitsLimits before it
    // makes a pixel. Returns false on any failure; the front half then releases whatever
    // `pixels` hold.
    virtual bool Decode(const ImageBytes& bytes, ImageHeader& header, const KestrumDecodeLimits& limits,
                        std::vector<Rgba>& pixels) = 0;
};

Status ReadImageWith(ImageDecoder& decoder, Surface& surface, const std::string& path, AssetArchive* archive,
                     const KestrumDecodeLimits& limits = kestrumDecodeLimits);

// Decodes `size` bytes at `bytes` exactly as ReadImageWith decodes a file.
Status ReadImageFromMemoryWith(ImageDecoder& decoder, Surface& surface, const uint8_t* bytes, std::size_t size,
                               const KestrumDecodeLimits& limits = kestrumDecodeLimits);

}  // namespace vok
