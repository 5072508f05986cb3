/* PNG and JPEG decoding into straight-alpha RGBA bytes, one image per call.
 *
 * libpng and libjpeg report errors by longjmp. These decoders are written in C so that
 * no object with a destructor can ever sit between the jump and its target: every call
 * frees all it allocated, whether it succeeds or not. */
#ifndef KESTRUM_IMAGE_DECODE_H
#define KESTRUM_IMAGE_DECODE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What one image may cost. An image over a limit fails before its pixels are decoded
 * (or, for the JPEG memory and scan limits, as soon as the decoder reaches them). */
typedef struct KestrumDecodeLimits {
    uint32_t maxSide;        /* width and height each at most this */
    uint64_t maxPixels;      /* width x height at most this */
    size_t pngChunkMemory;   /* bytes libpng may allocate for one ancillary chunk */
    uint32_t pngChunkCount;  /* ancillary chunks libpng keeps at most */
    long jpegMemory;         /* bytes libjpeg may allocate in all */
    int jpegScans;           /* scans a progressive JPEG may have */
} KestrumDecodeLimits;

/* The limits the image loader uses:
 *  - at most 16384 pixels wide or high, and at most 2^26 pixels (256 MiB of RGBA) in all,
 *    which also keeps every byte index y * width * 4 + x * 4 far below 2^31;
 *  - libpng: 8 MiB for one ancillary chunk (a compressed text or colour profile), 256
 *    ancillary chunks;
 *  - libjpeg: 512 MiB in all (a progressive 4:4:4 image at the pixel cap needs about
 *    400 MiB of coefficients), and at most 100 scans: each scan of a progressive file
 *    passes over the whole image, and a few bytes can declare a new one. */
extern const KestrumDecodeLimits kestrumDecodeLimits;

/* Where the decoded pixels go: straight into the caller's image, row by row, 4 bytes
 * r, g, b, a per pixel. Neither function may jump or throw. */
typedef struct KestrumImageSink {
    void* context;
    /* Called once, when the decoder knows the image is within the limits and before any
     * row; returns 0 when there is no room for width x height pixels. */
    int (*start)(void* context, uint32_t width, uint32_t height);
    /* Makes rows 0 to y exist and returns row y. Rows are asked for from y = 0 on; a row
     * stays where it is until the decode ends. NULL when there is no memory. */
    unsigned char* (*row)(void* context, uint32_t y);
} KestrumImageSink;

/* Each returns 1 when every row of the image has been written through `sink`, and 0 on
 * any failure: damaged or truncated data, an unsupported variant, a limit exceeded, or no
 * memory; rows written before a failure hold partial data. A file is read from its
 * current position; nothing is printed. */
int KestrumDecodePngMemory(const unsigned char* bytes, size_t size, const KestrumDecodeLimits* limits,
                           const KestrumImageSink* sink);
int KestrumDecodePngFile(FILE* file, const KestrumDecodeLimits* limits, const KestrumImageSink* sink);
int KestrumDecodeJpegMemory(const unsigned char* bytes, size_t size, const KestrumDecodeLimits* limits,
                            const KestrumImageSink* sink);
int KestrumDecodeJpegFile(FILE* file, const KestrumDecodeLimits* limits, const KestrumImageSink* sink);

#ifdef __cplusplus
}
#endif

#endif
