// The viewer in a real window, timed frame by frame:
//
//   bench_window --mesh FILE [--seconds S] [--rounds R]
//
// After one second of warm-up it measures, R times over (default 3), in turn:
//   - presenting: one second of frames with the mesh set aside, so that OnFrame only clears
//     the canvas; the frame period less that OnFrame is the cost of presenting a frame;
//   - the CPU frame alone: OnFrame on the mesh, back to back inside one engine frame for
//     half a second, nothing presented in between;
//   - the window: S / R seconds of frames on the mesh (S defaults to 4).
// Taking the three in turns within one process keeps a machine whose speed drifts from
// skewing one of them against the others. It then closes and prints one line: frames per
// second by its own count and as the title shows it, the mean OnFrame in the window, the
// CPU frame alone, the presentation cost, and the rate they predict, 1 / (alone + present).
// Run from the repository root.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "morvane.h"

namespace {

using Clock = std::chrono::steady_clock;
using morvane::Morvane;
using morvane::Tri;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class TimedViewer : public Morvane {
public:
    std::string meshPath;
    double windowSeconds = 4.0;
    int rounds = 3;

    bool OnCreate() override {
        Morvane::OnCreate();
        mesh.tris.clear();
        if (!mesh.LoadObj(meshPath)) {
            std::fprintf(stderr, "bench_window: cannot open %s\n", meshPath.c_str());
            return false;
        }
        return true;
    }

    bool OnFrame(float elapsed) override {
        const Clock::time_point start = Clock::now();
        if (phase == Phase::Starting) Begin(Phase::WarmUp, start);
        const double inPhase = Seconds(start - phaseStart);
        // Each phase ends at the start of the first frame past its length; that frame is
        // the next phase's first.
        switch (phase) {
        case Phase::WarmUp:
            if (inPhase >= 1.0) Begin(Phase::Presenting, start);
            break;
        case Phase::Presenting:
            if (inPhase >= 1.0) {
                presentSeconds += inPhase - phaseCpuSeconds;
                presentFrames += phaseFrames;
                Begin(Phase::Alone, start);
            }
            break;
        case Phase::Window:
            if (inPhase >= windowSeconds / rounds) {
                windowSeconds_ += inPhase;
                windowFrames += phaseFrames;
                windowCpuSeconds += phaseCpuSeconds;
                if (++round == rounds) return Report();
                Begin(Phase::Presenting, start);
            }
            break;
        default:
            break;
        }

        if (phase == Phase::Alone) {
            // Back to back, with nothing presented in between.
            const Clock::time_point aloneStart = Clock::now();
            int frames = 0;
            do {
                Morvane::OnFrame(elapsed);
                ++frames;
            } while (frames < 3 || Seconds(Clock::now() - aloneStart) < 0.5);
            aloneSeconds += Seconds(Clock::now() - aloneStart);
            aloneFrames += frames;
            // The window phase begins with the next frame, whose period starts now.
            Begin(Phase::Window, Clock::now());
            return true;
        }

        if (phase == Phase::Presenting) std::swap(mesh.tris, setAside);
        Morvane::OnFrame(elapsed);
        if (phase == Phase::Presenting) std::swap(mesh.tris, setAside);
        phaseCpuSeconds += Seconds(Clock::now() - start);
        ++phaseFrames;
        if (phase == Phase::Window) titleFps += FramesLastSecond();
        return true;
    }

private:
    enum class Phase { Starting, WarmUp, Presenting, Alone, Window };

    void Begin(Phase next, Clock::time_point at) {
        phase = next;
        phaseStart = at;
        phaseFrames = 0;
        phaseCpuSeconds = 0.0;
    }

    bool Report() {
        const double present = presentSeconds / presentFrames;
        const double alone = aloneSeconds / aloneFrames;
        std::printf("frames=%d seconds=%.3f fps=%.2f title_fps=%.2f window_cpu_ms=%.3f alone_ms=%.3f "
                    "present_ms=%.3f predicted_fps=%.2f triangles=%zu\n",
                    windowFrames, windowSeconds_, windowFrames / windowSeconds_, double(titleFps) / windowFrames,
                    windowCpuSeconds / windowFrames * 1e3, alone * 1e3, present * 1e3, 1.0 / (alone + present),
                    mesh.tris.size());
        return false;
    }

    Phase phase = Phase::Starting;
    Clock::time_point phaseStart;
    int phaseFrames = 0;
    double phaseCpuSeconds = 0.0;
    int round = 0;
    std::vector<Tri> setAside;

    double presentSeconds = 0.0;
    int presentFrames = 0;
    double aloneSeconds = 0.0;
    int aloneFrames = 0;
    double windowSeconds_ = 0.0;
    int windowFrames = 0;
    double windowCpuSeconds = 0.0;
    uint64_t titleFps = 0;
};

}  // namespace

int main(int argc, char** argv) {
    TimedViewer viewer;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mesh") == 0 && i + 1 < argc) {
            viewer.meshPath = argv[++i];
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            viewer.windowSeconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            viewer.rounds = std::atoi(argv[++i]);
        } else {
            viewer.meshPath.clear();
            break;
        }
    }
    if (viewer.meshPath.empty() || viewer.rounds < 1 || !(viewer.windowSeconds > 0.0)) {
        std::fprintf(stderr, "usage: bench_window --mesh FILE [--seconds S] [--rounds R]\n");
        return 2;
    }
    if (viewer.Configure(720, 480, 2, 2, false, false, false) != vok::Status::Succeeded) return 1;
    if (viewer.Run() != vok::Status::Succeeded) return 1;
    return 0;
}
