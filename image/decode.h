/* PNG and JPEG decoding into straight-alpha RGBA bytes, one image per call.
 *
 * libpng and libjpeg report errors by longjmp. These decoders are written in C so that
 * no object with a destructor can ever sit between the jump and its target: every call
 * frees all it allocated, whether it succeeds or not. */
#ifndef KESTRUM_IMAGE_DECODE_H
#define KESTRUM_IMAGE_DECODE_H

#include <stddef.h>
#include <stdint.h>

#include "image_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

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

/* The bytes to decode: `size` bytes at `bytes` in memory, or, when `read` is set, a
 * stream read from its current position. `read` copies up to `count` bytes into `out`
 * and returns how many it copied, 0 at the end; it may not jump or throw. */
typedef struct KestrumByteSource {
    const unsigned char* bytes;
    size_t size;
    size_t (*read)(void* context, unsigned char* out, size_t count);
    void* context;
} KestrumByteSource;

/* Grey, RGB, YCbCr, CMYK and YCCK JPEGs are read; CMYK is inverted when an Adobe marker
 * says so.
 *
 * Each returns 1 when every row of the image has been written through `sink`, and 0 on
 * any failure: damaged or truncated data, an unsupported variant, a limit exceeded, or no
 * memory; rows written before a failure hold partial data. Nothing is printed. */
int KestrumDecodePng(const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                     const KestrumImageSink* sink);
int KestrumDecodeJpeg(const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                      const KestrumImageSink* sink);

#ifdef __cplusplus
}
#endif

#endif
