// Checks a recording of the consumer's tone: 48 kHz float stereo, raw or in a WAV file.
// Somewhere in it a tenth of a second must hold 440 Hz in both channels, a thousand times
// stronger than its neighbours and octave, at the level the tone was played at.
//   tone_check FILE
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tone_analysis.h"

using vok::tone::Power;
using vok::tone::Rms;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tone_check FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    std::size_t start = 0;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0) {
        // The samples follow the "data" chunk's header.
        for (std::size_t at = 12; at + 8 <= bytes.size(); ++at) {
            if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
                start = at + 8;
                break;
            }
        }
    }
    std::vector<float> s((bytes.size() - start) / sizeof(float) / 2 * 2);
    std::memcpy(s.data(), bytes.data() + start, s.size() * sizeof(float));
    const std::size_t frames = s.size() / 2, window = 4800;
    // Centred at half scale: each channel carries 0.5 cos(pi / 4), an RMS of 0.25.
    for (std::size_t from = 0; from + window <= frames; from += window / 4) {
        bool tone = true;
        for (int c = 0; c < 2 && tone; ++c) {
            const double at440 = Power(s, from, window, c, 440.0);
            for (double other : {400.0, 480.0, 880.0}) tone = tone && at440 > 1000.0 * Power(s, from, window, c, other);
            tone = tone && std::fabs(Rms(s, from, window, c) - 0.25) < 0.01;
        }
        if (tone) {
            std::printf("440 Hz at %.3f s of %.3f s\n", double(from) / 48000.0, double(frames) / 48000.0);
            return 0;
        }
    }
    std::fprintf(stderr, "no 440 Hz tone at the level played in %s (%zu frames)\n", argv[1], frames);
    return 1;
}
