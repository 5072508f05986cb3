#include <cstdio>
#include <filesystem>
#include <system_error>
#include <iostream>

#include "kestrum/memory.h"
#include "morvane.h"
#include "viewer_options.h"

int main(int argc, char** argv) {
    morvane::ViewerOptions options;
    std::string error;
    switch (morvane::ParseViewerOptions(argc, argv, options, error)) {
    case morvane::OptionsOutcome::ShowHelp: std::cout << morvane::ViewerUsage(); return 0;
    case morvane::OptionsOutcome::Invalid: std::cerr << "viewer: " << error << "\n" << morvane::ViewerUsage(); return 2;
    case morvane::OptionsOutcome::Run: break;
    }
    if (!options.meshGiven) {
        // The program's own path where the system gives it, else as it was started.
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        options.meshPath =
            morvane::FindBesideExecutable(options.meshPath, error || self.empty() ? std::string(argv[0]) : self.string());
    }
    // The viewer presents through Mesa's software OpenGL on many machines: keep its large
    // swap buffers from fragmenting the heap over long runs.
    vok::KeepLargeBlocksMapped();
    morvane::Morvane viewer(options);
    if (viewer.Configure(720, 480, 2, 2, false, false, false) != vok::Status::Succeeded) return 1;
    // The services report the cause of a start-up failure on standard error.
    if (viewer.Run() != vok::Status::Succeeded) return 1;
    if (options.frames > 0) std::printf("%lld frames, %.3f ms per frame\n", static_cast<long long>(viewer.FramesRun()),
                                        viewer.MeanFrameMilliseconds());
    // A model whose reader failed, or a screenshot that could not be saved, fails the run.
    return viewer.ModelFailedRun() || !viewer.ScreenshotSaved() ? 1 : 0;
}
