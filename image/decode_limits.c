#include "decode.h"

const KestrumDecodeLimits kestrumDecodeLimits = {
    16384u,              /* maxSide */
    (uint64_t)1 << 26,   /* maxPixels */
    (size_t)8 << 20,     /* pngChunkMemory */
    256u,                /* pngChunkCount */
    512L << 20,          /* jpegMemory */
    100,                 /* jpegScans */
};
