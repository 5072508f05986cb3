#include "viewer_options.h"

#include <charconv>
#include <cstring>

namespace {

// A whole decimal number from 1 up; no sign, no spaces, nothing after it.
bool ParseFrameCount(const char* text, int64_t& count) {
    const char* end = text + std::strlen(text);
    if (text == end || *text < '0' || *text > '9') return false;
    const auto [last, error] = std::from_chars(text, end, count);
    return error == std::errc() && last == end && count > 0;
}

}  // namespace

OptionsOutcome ParseViewerOptions(int argc, const char* const* argv, ViewerOptions& options, std::string& error) {
    bool meshGiven = false;
    for (int n = 1; n < argc; ++n) {
        const std::string argument = argv[n];
        const bool hasValue = n + 1 < argc;
        if (argument == "--help" || argument == "-h") return OptionsOutcome::ShowHelp;
        if (argument == "--frames") {
            if (!hasValue || !ParseFrameCount(argv[n + 1], options.frames)) {
                error = "--frames needs a whole number of frames from 1 up";
                return OptionsOutcome::Invalid;
            }
            ++n;
        } else if (argument == "--screenshot") {
            if (!hasValue || argv[n + 1][0] == '\0') {
                error = "--screenshot needs the path of a PNG file";
                return OptionsOutcome::Invalid;
            }
            options.screenshotPath = argv[++n];
        } else if (argument.size() > 1 && argument[0] == '-') {
            error = "unknown option " + argument;
            return OptionsOutcome::Invalid;
        } else if (!meshGiven) {
            options.meshPath = argument;
            meshGiven = true;
        } else {
            error = "more than one mesh: " + argument;
            return OptionsOutcome::Invalid;
        }
    }
    return OptionsOutcome::Run;
}

std::string ViewerUsage() {
    return "usage: viewer [MESH] [--frames N] [--screenshot FILE.png] [--help]\n"
           "  MESH               the OBJ file to show (default objs/mountains.obj)\n"
           "  --frames N         end after N frames and print the mean time of a frame\n"
           "  --screenshot FILE  save the last frame as a PNG file when the run ends\n"
           "  --help             show this text\n"
           "Keys: W/S walk, A/D turn, arrows move up, down, left and right, F12 saves a\n"
           "screenshot in the working directory. KESTRUM_PLATFORM=headless runs without a window.\n";
}
