// The viewer in a real window, timed frame by frame:
//
//   bench_window [--mesh FILE | --empty] [--seconds S]
//
// After one second of warm-up it counts frames for S seconds (default 4), then closes and
// prints one line: frames per second by its own count and as the title shows it, the mean
// CPU frame (OnFrame) and the mean rest of the frame (presentation and the engine loop).
// Run from the repository root, so that objs/mountains.obj is found.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "morvane.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class TimedViewer : public Morvane {
public:
    std::string meshPath;
    bool empty = false;
    double measureSeconds = 4.0;

    bool OnCreate() override {
        Morvane::OnCreate();
        if (empty || !meshPath.empty()) mesh.tris.clear();
        if (!meshPath.empty() && !mesh.LoadObj(meshPath)) {
            std::fprintf(stderr, "bench_window: cannot open %s\n", meshPath.c_str());
            return false;
        }
        return true;
    }

    bool OnFrame(float elapsed) override {
        const Clock::time_point start = Clock::now();
        if (!started) {
            started = true;
            firstFrame = start;
        }
        const bool measuring = Seconds(start - firstFrame) >= 1.0;
        if (measuring && frames == 0) measureStart = start;
        if (measuring) {
            ++frames;
            titleFps += FramesLastSecond();
        }
        Morvane::OnFrame(elapsed);
        if (measuring) cpuSeconds += Seconds(Clock::now() - start);
        if (measuring && Seconds(start - measureStart) >= measureSeconds) {
            // The frame that ends the count is not counted in the interval.
            const double interval = Seconds(start - measureStart);
            const double counted = double(frames - 1);
            const double cpu = cpuSeconds / double(frames);
            std::printf("frames=%d seconds=%.3f fps=%.2f title_fps=%.2f cpu_ms=%.3f rest_ms=%.3f triangles=%zu\n",
                        frames - 1, interval, counted / interval, double(titleFps) / double(frames), cpu * 1e3,
                        (interval / counted - cpu) * 1e3, mesh.tris.size());
            return false;
        }
        return true;
    }

private:
    bool started = false;
    Clock::time_point firstFrame;
    Clock::time_point measureStart;
    int frames = 0;
    uint64_t titleFps = 0;
    double cpuSeconds = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
    TimedViewer viewer;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mesh") == 0 && i + 1 < argc) {
            viewer.meshPath = argv[++i];
        } else if (std::strcmp(argv[i], "--empty") == 0) {
            viewer.empty = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            viewer.measureSeconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_window [--mesh FILE | --empty] [--seconds S]\n");
            return 2;
        }
    }
    if (viewer.Configure(720, 480, 2, 2, false, false, false) != vok::Status::Succeeded) return 1;
    if (viewer.Run() != vok::Status::Succeeded) return 1;
    return 0;
}
