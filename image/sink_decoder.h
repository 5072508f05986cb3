#pragma once

#include <vector>

#include "decode.h"
#include "image_front.h"

namespace vok {

// One of the decode functions of decode.h or browser_decode.h.
using SinkDecodeFunction = int (*)(const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                                   const KestrumImageSink* sink);

// The back half of a loader whose PNG and JPEG decoders write through a KestrumImageSink:
// the libpng / libjpeg-turbo pair, or the browser's. A file is handed over as a stream,
// and the rows go straight into the surface's pixels.
class SinkDecoder : public ImageDecoder {
public:
    SinkDecoder(SinkDecodeFunction png, SinkDecodeFunction jpeg) : png(png), jpeg(jpeg) {}
    bool Decode(const ImageBytes& bytes, ImageHeader& header, const KestrumDecodeLimits& limits,
                std::vector<Rgba>& pixels) override;

private:
    SinkDecodeFunction png;
    SinkDecodeFunction jpeg;
};

}  // namespace vok
