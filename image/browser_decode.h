/* PNG and JPEG decoding with the browser's own decoders, for the browser build: the same
 * interface, limits and results as the libpng and libjpeg decoders of decode.h.
 *
 * The browser decodes asynchronously on the page's main thread; each call hands the
 * bytes over and waits there for the result, so it must be made on a worker (as every
 * thread of a program linked with PROXY_TO_PTHREAD is), never on the page's main thread,
 * where it fails. */
#ifndef KESTRUM_IMAGE_BROWSER_DECODE_H
#define KESTRUM_IMAGE_BROWSER_DECODE_H

#include "decode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each returns 1 and fills `out` on success; returns 0 and leaves `out` zeroed when the
 * data is not a whole, valid image of that format, when it is over the limits' maxSide or
 * maxPixels, or when there is no memory. The caller frees out->rgba with free(). */
int KestrumBrowserDecodePng(const unsigned char* bytes, size_t size, const KestrumDecodeLimits* limits,
                            KestrumDecodedImage* out);
int KestrumBrowserDecodeJpeg(const unsigned char* bytes, size_t size, const KestrumDecodeLimits* limits,
                             KestrumDecodedImage* out);

#ifdef __cplusplus
}
#endif

#endif
