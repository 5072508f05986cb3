#pragma once

// Measures of a recording of 48 kHz stereo, interleaved, for the tests that play a tone
// through a sound output and record it back.
#include <cmath>
#include <cstddef>
#include <vector>

namespace vok::tone {

constexpr double kPi = 3.14159265358979323846;

// The power of `frequency` in channel `c` of frames [from, from + count), by Goertzel.
inline double Power(const std::vector<float>& s, std::size_t from, std::size_t count, int c, double frequency) {
    const double w = 2.0 * kPi * frequency / 48000.0;
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < from + count; ++i) {
        const double s0 = s[2 * i + std::size_t(c)] + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) / double(count * count);
}

// The root mean square of channel `c` over frames [from, from + count).
inline double Rms(const std::vector<float>& s, std::size_t from, std::size_t count, int c) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i) sum += double(s[2 * i + std::size_t(c)]) * s[2 * i + std::size_t(c)];
    return std::sqrt(sum / double(count));
}

}  // namespace vok::tone
