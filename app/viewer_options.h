#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// What the viewer's command line chooses. The defaults are the viewer without options.
struct ViewerOptions {
    std::string meshPath = "objs/mountains.obj";
    // True when the command line named the mesh: only such a model is framed.
    bool meshGiven = false;
    // False (--no-fit): the model is shown in its own units, where the default mesh is.
    bool fit = true;
    // Frames to run before the viewer ends by itself; 0 runs until the window closes.
    int64_t frames = 0;
    // True (--depth-buffer): each pixel keeps its nearest face, instead of faces being
    // drawn far to near.
    bool depthBuffer = false;
    // Where the last frame is saved as a PNG file when the run ends; empty: nowhere.
    std::string screenshotPath;
};

enum class OptionsOutcome { Run, ShowHelp, Invalid };

// Reads argv[1] to argv[argc - 1]. On Invalid, `error` names the argument at fault.
OptionsOutcome ParseViewerOptions(int argc, const char* const* argv, ViewerOptions& options, std::string& error);

// The usage text, ending in a line break.
std::string ViewerUsage();

// The default mesh path as found: `path` itself when it is absolute or exists from the
// working directory, else the same relative path beside the executable (`executable` is
// the program's path, as argv[0] or /proc/self/exe give it) when a file is there.
std::string FindBesideExecutable(const std::string& path, const std::string& executable);

}  // namespace morvane
