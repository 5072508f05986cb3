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

/* As KestrumDecodePng and KestrumDecodeJpeg: each returns 1 when every row of the image
 * has been written through `sink`, and 0 when the data is not a whole, valid image of
 * that format, when it is over the limits' sides, pixels or scans, or when there is no
 * memory. A stream is read whole first. */
int KestrumBrowserDecodePng(const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                            const KestrumImageSink* sink);
int KestrumBrowserDecodeJpeg(const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                             const KestrumImageSink* sink);

#ifdef __cplusplus
}
#endif

#endif
