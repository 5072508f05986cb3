/*
 * Turns the viewer's command line into a ViewerOptions, supplies the help text, and looks for a
 * relative path beside the program when the working directory lacks it. ParseViewerOptions makes
 * one pass from left to right, changing the caller's options as it goes, and stops at the first
 * help request or error. ParseFrameCount does the strict number check for it. The path search is
 * separate from parsing: the parser stores paths as typed and does not look at the disk.
 */
#include "viewer_options.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace morvane {

namespace {

// A whole decimal number from 1 up; no sign, no spaces, nothing after it.
bool ParseFrameCount(const char* text, int64_t& count) {
    const char* end = text + std::strlen(text);
    // std::from_chars would accept a leading minus, so the first character must be a digit; this
    // also refuses an empty text.
    if (text == end || *text < '0' || *text > '9') return false;
    const auto [last, error] = std::from_chars(text, end, count);
    // Each test refuses a different input: a number too large for int64_t sets error, "12x" stops
    // before end, and "0" fails the last test. Leading zeros pass, so "007" is 7. count may
    // already be overwritten when the result is false.
    return error == std::errc() && last == end && count > 0;
}

}  // namespace

// Fields that no argument names keep the values the caller passed in. On Invalid or ShowHelp, the
// options read before the stop stay applied. A repeated --frames or --screenshot replaces the
// earlier value.
OptionsOutcome ParseViewerOptions(int argc, const char* const* argv, ViewerOptions& options, std::string& error) {
    bool meshGiven = false;
    for (int n = 1; n < argc; ++n) {
        const std::string argument = argv[n];
        // Guards the reads of argv[n + 1] below, so an option that ends the command line is
        // reported as lacking its value.
        const bool hasValue = n + 1 < argc;
        if (argument == "--help" || argument == "-h") return OptionsOutcome::ShowHelp;
        if (argument == "--frames") {
            if (!hasValue || !ParseFrameCount(argv[n + 1], options.frames)) {
                error = "--frames needs a whole number of frames from 1 up";
                return OptionsOutcome::Invalid;
            }
            // Steps over the value, which would otherwise be read as a mesh path on the next turn:
            // in "--frames 10 a.obj" the loop goes from 1 to 3.
            ++n;
        } else if (argument == "--screenshot") {
            if (!hasValue || argv[n + 1][0] == '\0') {
                error = "--screenshot needs the path of a PNG file";
                return OptionsOutcome::Invalid;
            }
            // The next argument is taken as the path whatever it starts with, and its extension is
            // not checked here.
            options.screenshotPath = argv[++n];
        } else if (argument == "--no-fit") {
            options.fit = false;
        } else if (argument == "--depth-buffer") {
            // This only selects the mode at the start; the usage text gives Z as the key that
            // switches it later.
            options.depthBuffer = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // Must come after the known options, since it catches whatever else starts with a
            // dash. A lone "-" is too short for it and counts as a mesh path.
            error = "unknown option " + argument;
            return OptionsOutcome::Invalid;
        } else if (!meshGiven) {
            options.meshPath = argument;
            // The local flag starts false on each call, so a second mesh is detected among these
            // arguments alone, whatever options.meshGiven held before.
            meshGiven = true;
            options.meshGiven = true;
        } else {
            error = "more than one mesh: " + argument;
            return OptionsOutcome::Invalid;
        }
    }
    return OptionsOutcome::Run;
}

// Adjacent literals join into one string, so each line needs its own \n. The option names and the
// default mesh path are written out by hand and have to be kept in step with ParseViewerOptions
// and ViewerOptions.
std::string ViewerUsage() {
    return "usage: viewer [MESH] [--no-fit] [--depth-buffer] [--frames N] [--screenshot FILE.png] [--help]\n"
           "  MESH               the model to show (default objs/mountains.obj, looked up in the\n"
           "                     working directory, then beside the executable): .obj, and on\n"
           "                     Linux builds with the model import library also glTF/GLB, STL,\n"
           "                     PLY, FBX, 3DS, COLLADA and more, every mesh of the scene\n"
           "  --no-fit           show MESH in its own units; by default it is centred and scaled\n"
           "                     by a power of two (2^k) so that its longest side is 8 to 16 units,\n"
           "                     and the camera starts where its box fills 90% of the view, in\n"
           "                     front of it (on its +z side, looking along -z)\n"
           "  --depth-buffer     start with the depth test (Z): each pixel shows the nearest\n"
           "                     face, so faces that cut through each other are drawn right;\n"
           "                     by default faces are drawn far to near by their mean depth\n"
           "  --frames N         end after N frames and print the mean time of a frame\n"
           "  --screenshot FILE  save the last frame as a PNG file when the run ends\n"
           "  --help             show this text\n"
           "Two ways to move: orbiting (the start when MESH is named) and walking; O switches.\n"
           "Orbiting: drag with the left button held to turn the camera about the model's\n"
           "centre, with the right button to pan; each wheel notch moves the camera 20% nearer\n"
           "the centre (up) or further (down), never through it.\n"
           "Walking: W/S walk, A/D turn, arrows move up, down, left and right; drag with the\n"
           "right button held to turn (left, right) and tilt (up, down), 0.25 degrees per\n"
           "canvas pixel, the tilt within 85 degrees up or down; each wheel notch doubles (up)\n"
           "or halves (down) the walking speed, 8 units a second at the start, from 1/64 to 64\n"
           "times that.\n"
           "Keys in both: B draws the faces turned away too (for open meshes seen from\n"
           "inside), L draws the triangles' edges over the faces, Z switches the depth test\n"
           "(see --depth-buffer), F3 shows or hides the overlay\n"
           "(frame rate, frame time, triangles, camera, model, speed, mode, switches, keys), F5\n"
           "reads the model again from disk, F12 saves a screenshot in the working directory.\n"
           "KESTRUM_PLATFORM=headless runs without a window.\n"
           "A model that takes more than half a second to load shows the loading time in the\n"
           "window and its title; closing the window then ends the viewer at once.\n";
}

std::string FindBesideExecutable(const std::string& path, const std::string& executable) {
    namespace fs = std::filesystem;
    // With an error_code, fs::exists reports a failed lookup as false instead of throwing.
    std::error_code error;
    const fs::path relative(path);
    if (relative.is_absolute() || fs::exists(relative, error) || executable.empty()) return path;
    // For "objs/mountains.obj" and "/opt/viewer/viewer" this gives
    // "/opt/viewer/objs/mountains.obj". A bare program name has an empty parent path, which leaves
    // the relative path as it was.
    const fs::path beside = fs::path(executable).parent_path() / relative;
    return fs::exists(beside, error) ? beside.string() : path;
}

}  // namespace morvane
