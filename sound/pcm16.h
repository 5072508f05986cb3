#pragma once

#include <cmath>
#include <cstdint>

namespace vok::sound {

// A mixer sample as 16-bit PCM, for a device that takes no float: scaled by 32767 and
// rounded to nearest (halves away from zero), clamped to -32767..32767 so that -1 and 1
// stay symmetric, and NaN as silence; no float out of range reaches the conversion.
inline int16_t ToPcm16(float sample) {
    if (std::isnan(sample)) return 0;
    if (sample >= 1.0f) return 32767;
    if (sample <= -1.0f) return -32767;
    return int16_t(std::lround(sample * 32767.0f));
}

}  // namespace vok::sound
