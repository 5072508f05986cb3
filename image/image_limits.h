/* The one set of limits every image loader holds an image to. C as well as C++: the
 * libpng and libjpeg decoders read it too. */
#ifndef KESTRUM_IMAGE_LIMITS_H
#define KESTRUM_IMAGE_LIMITS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What one image may cost. An image whose header claims more than the size limits fails
 * before a pixel is decoded; the decoder limits apply where the decoder lets them be set
 * (libpng, libjpeg), as soon as the decoder reaches them. */
typedef struct KestrumDecodeLimits {
    uint32_t maxSide;        /* width and height each at most this */
    uint64_t maxPixels;      /* width x height at most this */
    size_t pngChunkMemory;   /* bytes libpng may allocate for one ancillary chunk */
    uint32_t pngChunkCount;  /* ancillary chunks libpng keeps at most */
    long jpegMemory;         /* bytes libjpeg may allocate in all */
    int jpegScans;           /* scans a progressive JPEG may have */
    uint64_t maxImageBytes;  /* bytes a file, archive entry or memory image may have */
} KestrumDecodeLimits;

/* The limits the image loaders use:
 *  - at most 16384 pixels wide or high, and at most 2^26 pixels (256 MiB of RGBA) in all,
 *    which also keeps every byte index y * width * 4 + x * 4 far below 2^31;
 *  - libpng: 8 MiB for one ancillary chunk (a compressed text or colour profile), 256
 *    ancillary chunks;
 *  - libjpeg: 512 MiB in all (a progressive 4:4:4 image at the pixel cap needs about
 *    400 MiB of coefficients), and at most 100 scans: each scan of a progressive file
 *    passes over the whole image, and a few bytes can declare a new one;
 *  - at most 1 GiB of bytes, twice what the plainest encoding of an image at the pixel
 *    cap takes (a 16-bit RGBA PNG stored without compression, 8 bytes a pixel). A longer
 *    file or archive entry fails before a byte of it is read: an entry's size is only what
 *    the archive claims, and reading a false one would read the rest of the archive.
 *
 * Besides, every loader refuses a PNG or JPEG whose compressed data is too short to hold
 * the image its header claims (image_header.h), before it allocates the image. */
extern const KestrumDecodeLimits kestrumDecodeLimits;

/* Whether a width x height image fits `limits`' sizes: neither side 0, each side at most
 * maxSide, and at most maxPixels in all. Every loader and decoder asks this one check. */
static inline int KestrumFitsLimits(uint32_t width, uint32_t height, const KestrumDecodeLimits* limits) {
    return width > 0 && height > 0 && width <= limits->maxSide && height <= limits->maxSide &&
           (uint64_t)width * height <= limits->maxPixels;
}

#ifdef __cplusplus
}
#endif

#endif
