// Benchmarks of the viewer's CPU work (OnFrame, LoadObj) and of the engine's drawing, on the
// library's headless backend. Terrain files are named on the command line:
//
//   kestrum_bench [--terrain NAME=FILE]... [Google Benchmark flags]
//
// Run from the repository root, so that objs/mountains.obj is found. bench/run.sh builds
// this program, writes the terrains and prints the table.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "headless_viewer.h"
#include "kestrum/backend.h"
#include "obj_loader.h"
#include "sound_mixer.h"

namespace {

using morvane::HeadlessViewer;
using morvane::LoadObjFile;
using morvane::Mesh;
using morvane::ObjRead;
using morvane::Tri;

// Every allocation of the process, to show that a frame in steady state makes none.
std::atomic<uint64_t> allocationCount{0};

uint64_t MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_minflt);
}

std::size_t FileSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? std::size_t(file.tellg()) : 0;
}

// A fresh mesh each time, as the viewer loads one: its memory is touched for the first
// time. `workers` 0 is LoadObj's own choice.
void LoadObjBenchmark(benchmark::State& state, const std::string& path, unsigned workers) {
    const std::size_t bytes = FileSize(path);
    std::size_t triangles = 0;
    for (auto _ : state) {
        Mesh mesh;
        const bool opened = workers == 0 ? mesh.LoadObj(path) : LoadObjFile(mesh, path, workers, 0) != ObjRead::NotOpened;
        if (!opened) {
            state.SkipWithError(("cannot open " + path).c_str());
            return;
        }
        triangles = mesh.tris.size();
        benchmark::DoNotOptimize(mesh.tris.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["tris"] = double(triangles);
}

// The frame with faces sorted far to near (the default), or with each pixel's depth tested.
void OnFrameBenchmark(benchmark::State& state, const std::string& path, bool depthTest) {
    // One viewer per mesh and mode, kept between the runs of its benchmark.
    static std::map<std::pair<std::string, bool>, std::unique_ptr<HeadlessViewer>> viewers;
    std::unique_ptr<HeadlessViewer>& viewer = viewers[{path, depthTest}];
    if (!viewer) {
        viewer = std::make_unique<HeadlessViewer>();
        viewer->SetDepthTest(depthTest);
        if (!viewer->LoadObj(path)) {
            viewer.reset();
            state.SkipWithError(("cannot open " + path).c_str());
            return;
        }
    }
    // Warm-up: the frame's lists reach their size, the caches fill.
    for (int i = 0; i < 3; ++i) viewer->Frame();

    uint64_t allocations = 0;
    const uint64_t faultsBefore = MinorFaults();
    for (auto _ : state) {
        const uint64_t before = allocationCount.load(std::memory_order_relaxed);
        viewer->Frame();
        allocations += allocationCount.load(std::memory_order_relaxed) - before;
    }
    const double frames = double(state.iterations());
    const std::vector<Tri>& tris = viewer->Model().tris;
    state.counters["tris"] = double(tris.size());
    state.counters["drawn"] = double(viewer->RasterList().size());
    state.counters["allocs/frame"] = double(allocations) / frames;
    state.counters["faults/frame"] = double(MinorFaults() - faultsBefore) / frames;
    state.counters["B/tri"] = double(tris.capacity() * sizeof(Tri)) / double(std::max<std::size_t>(tris.size(), 1));
}

// A fixed stretch of arithmetic, each step depending on the last: the same time on any
// core the machine really gives. DoNotOptimize keeps it between the clock readings.
float Arithmetic() {
    float a = 1.0001f, b = 0.9999f;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    for (int i = 0; i < 400000; ++i) {
        a = a * b + 0.0001f;
        b = b * 0.99999f + 0.00001f;
    }
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    return a + b;
}

// How many cores' worth of work the machine gives `count` threads right now: the
// arithmetic on all of them at once against the arithmetic alone. A shared virtual
// machine's second core is at times a real one and at times mostly not. The clock starts
// once every thread is running, waiting for it.
double CoresGiven(int count) {
    using Clock = std::chrono::steady_clock;
    std::atomic<float> sink{0.0f};
    const Clock::time_point start = Clock::now();
    sink = sink + Arithmetic();
    const double alone = std::chrono::duration<double>(Clock::now() - start).count();
    std::atomic<bool> go{false};
    std::atomic<int> waiting{0};
    std::vector<std::thread> others;
    for (int t = 1; t < count; ++t)
        others.emplace_back([&] {
            waiting.fetch_add(1);
            while (!go.load()) {}
            sink = sink + Arithmetic();
        });
    while (waiting.load() < count - 1) {}
    const Clock::time_point together = Clock::now();
    go = true;
    sink = sink + Arithmetic();
    for (std::thread& t : others) t.join();
    return double(count) * alone / std::chrono::duration<double>(Clock::now() - together).count();
}

// The frame on every core against the frame on one, in wall-clock time: the two viewers
// draw a frame each in turn, so that both see the same machine however its speed drifts,
// and the figure is the ratio of their median frame times. Between the pairs it measures
// how many cores the machine gave. The first pair checks that the whole canvases are the
// same.
void OnFrameWorkersBenchmark(benchmark::State& state, const std::string& path, int workers) {
    struct Pair {
        HeadlessViewer many;
        HeadlessViewer one;
        Pair(int n) : many(720, 480, n), one(720, 480, 1) {}
    };
    static std::map<std::string, std::unique_ptr<Pair>> pairs;
    std::unique_ptr<Pair>& pair = pairs[path];
    if (!pair) {
        pair = std::make_unique<Pair>(workers);
        if (!pair->many.LoadObj(path) || !pair->one.LoadObj(path)) {
            pair.reset();
            state.SkipWithError(("cannot open " + path).c_str());
            return;
        }
        pair->many.Frame();
        pair->one.Frame();
        if (!(pair->many.Canvas().pixels == pair->one.Canvas().pixels)) {
            pair.reset();
            state.SkipWithError("the canvas differs from the single-threaded frame's");
            return;
        }
    }
    for (int i = 0; i < 3; ++i) {
        pair->many.Frame();
        pair->one.Frame();
    }
    std::vector<double> many, one, cores;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pair->many.Frame();
        const auto middle = std::chrono::steady_clock::now();
        pair->one.Frame();
        const auto end = std::chrono::steady_clock::now();
        many.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        one.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
        state.PauseTiming();
        cores.push_back(CoresGiven(workers));
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double>& times) {
        std::sort(times.begin(), times.end());
        return times.empty() ? 0.0 : times[times.size() / 2];
    };
    const double manyMs = median(many);
    const double oneMs = median(one);
    state.counters["tris"] = double(pair->one.Model().tris.size());
    state.counters["workers"] = double(workers);
    state.counters["workers_ms"] = manyMs;
    state.counters["one_thread_ms"] = oneMs;
    state.counters["ratio"] = oneMs > 0.0 ? manyMs / oneMs : 0.0;
    state.counters["cores_given"] = median(cores);
}

// An engine with a 720 x 480 canvas, for the fills on their own.
class BenchCanvas : public vok::Kestrum {
public:
    BenchCanvas() : canvas(720, 480) {
        Configure(720, 480, 2, 2, false, false, false);
        targetSurface = &canvas;
    }
    vok::Surface canvas;
};

// The same, with PlotPixel overridden: every pixel through the virtual call.
class PlottingCanvas : public BenchCanvas {
public:
    bool PlotPixel(int32_t x, int32_t y, vok::Rgba colour) override { return Kestrum::PlotPixel(x, y, colour); }
};

template <typename Canvas>
void FillRectangleBenchmark(benchmark::State& state) {
    Canvas engine;
    for (auto _ : state) engine.FillRectangle(0, 0, 720, 480, vok::Rgba(0, 0, 0, 255));
    state.SetItemsProcessed(int64_t(state.iterations()) * 720 * 480);
}

// Triangles of about `size` pixels on a side, spread over the canvas.
template <typename Canvas>
void FillTriangleBenchmark(benchmark::State& state) {
    Canvas engine;
    const int32_t size = int32_t(state.range(0));
    const vok::Rgba colour(180, 180, 180, 255);
    int32_t x = 0;
    int32_t y = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        engine.FillTriangle(x, y, x + size, y + size / 3, x + size / 4, y + size, colour);
        pixels += int64_t(size) * size / 2;
        x = (x + 37) % (720 - size + 1);
        y = (y + 23) % (480 - size + 1);
    }
    state.SetItemsProcessed(pixels);
}

// The same, counting the pixels that a call plots.
class CountingCanvas : public BenchCanvas {
public:
    bool PlotPixel(int32_t x, int32_t y, vok::Rgba colour) override {
        ++plotted;
        return Kestrum::PlotPixel(x, y, colour);
    }
    int64_t plotted = 0;
};

// A 64 x 64 sprite: opaque, or with alpha from 0 to 252 across it.
const vok::Surface& Sprite(bool withAlpha) {
    static const auto make = [](bool alpha) {
        vok::Surface sprite(64, 64);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                sprite.SetPixel(x, y, vok::Rgba(uint8_t(x * 4), uint8_t(y * 4), 90, alpha ? uint8_t(x * 4) : 255));
        return sprite;
    };
    static const vok::Surface opaque = make(false), translucent = make(true);
    return withAlpha ? translucent : opaque;
}

// One of the drawing calls beyond the fills, with fixed arguments on the 720 x 480 canvas.
struct DrawCall {
    std::function<void(vok::Kestrum&)> draw;
    vok::PixelMode mode = vok::PixelMode::Overwrite;
};

// Pixels per second of a drawing call: the pixels are those it plots, counted once.
template <typename Canvas>
void DrawCallBenchmark(benchmark::State& state, const DrawCall& call) {
    CountingCanvas counting;
    counting.SetPixelMode(call.mode);
    call.draw(counting);
    Canvas engine;
    engine.SetPixelMode(call.mode);
    for (auto _ : state) {
        call.draw(engine);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * counting.plotted);
}

// The mixer with `voices` voices playing at once (sounds at 44.1 and 48 kHz, mono and
// stereo, at several speeds and pans, looped), a block of 10 ms at a time as an output
// asks for it. "of_a_core" is the share of one core that mixing in real time takes.
void MixerBenchmark(benchmark::State& state) {
    const int voices = int(state.range(0));
    vok::sound::Mixer mixer;
    std::vector<std::shared_ptr<vok::sound::SoundData>> sounds;
    for (uint32_t channels : {1u, 2u}) {
        for (uint32_t rate : {44100u, 48000u}) {
            auto sound = std::make_shared<vok::sound::SoundData>();
            sound->sampleRate = rate;
            sound->channels = channels;
            sound->samples.resize(std::size_t(rate) * channels);
            for (std::size_t i = 0; i < sound->samples.size(); ++i) sound->samples[i] = float(int(i * 7919 % 2001) - 1000) / 1000.0f;
            sounds.push_back(sound);
        }
    }
    for (int v = 0; v < voices; ++v) {
        const vok::PlayOptions options{0.02f, float(v % 9 - 4) / 4.0f, true, 0.75f + float(v % 5) * 0.25f};
        mixer.Play(sounds[std::size_t(v) % sounds.size()], options);
    }
    std::vector<float> block(2 * 480);
    for (auto _ : state) {
        mixer.Mix(block.data(), 480);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 480);
    state.counters["of_a_core"] = benchmark::Counter(double(state.iterations()) * 0.01,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::string kSampleText = "The quick brown fox jumps over the lazy dog\n0123456789 !?";
constexpr float kThirtyDegrees = 3.14159265f / 6.0f;

// Name, call, and whether it is also measured with PlotPixel overridden.
std::vector<std::tuple<std::string, DrawCall, bool>> DrawCalls() {
    using K = vok::Kestrum;
    const vok::Rgba c(200, 120, 40, 255);
    return {
        {"Clear", {[c](K& k) { k.Clear(c); }}, true},
        {"DrawLine/400", {[c](K& k) {
             k.DrawLine(10, 20, 410, 20, c);
             k.DrawLine(10, 30, 410, 330, c);
             k.DrawLine(500, 10, 430, 410, c);
         }}, true},
        {"DrawRectangle/400x300", {[c](K& k) { k.DrawRectangle(100, 90, 400, 300, c); }}, false},
        {"DrawTriangle/400", {[c](K& k) { k.DrawTriangle(50, 40, 450, 140, 150, 440, c); }}, false},
        {"DrawCircle/200", {[c](K& k) { k.DrawCircle(360, 240, 200, c); }}, false},
        {"FillCircle/200", {[c](K& k) { k.FillCircle(360, 240, 200, c); }}, true},
        {"FillCircle/8", {[c](K& k) { k.FillCircle(360, 240, 8, c); }}, false},
        {"DrawSurface/64", {[](K& k) { k.DrawSurface(100, 100, Sprite(false)); }}, true},
        {"DrawSurface/64/flipped", {[](K& k) { k.DrawSurface(100, 100, Sprite(false), 1, vok::Flip::Both); }}, false},
        {"DrawSurface/64/scale3", {[](K& k) { k.DrawSurface(100, 100, Sprite(false), 3); }}, false},
        {"DrawSurface/64/AlphaBlend", {[](K& k) { k.DrawSurface(100, 100, Sprite(true)); }, vok::PixelMode::AlphaBlend},
         true},
        // Turned 30 degrees about its centre at scale 2: about 16 thousand pixels, each sampled.
        {"DrawSurfaceTransformed/64/30deg/scale2", {[](K& k) {
             k.DrawSurfaceTransformed(Sprite(false), {360.0f, 240.0f}, kThirtyDegrees, {2.0f, 2.0f}, {32.0f, 32.0f});
         }}, true},
        {"DrawSurfaceTransformed/64/30deg/scale2/tinted/AlphaBlend", {[](K& k) {
             k.DrawSurfaceTransformed(Sprite(true), {360.0f, 240.0f}, kThirtyDegrees, {2.0f, 2.0f}, {32.0f, 32.0f},
                                      vok::Rgba(255, 200, 120, 220));
         }, vok::PixelMode::AlphaBlend}, false},
        {"DrawString", {[c](K& k) { k.DrawString(8, 8, kSampleText, c); }}, true},
        {"DrawString/scale3", {[c](K& k) { k.DrawString(8, 8, kSampleText, c, 3); }}, false},
    };
}

}  // namespace

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    // Every engine here draws into a canvas of its own, without a window.
    vok::SetBackendOverride(&vok::HeadlessBackend());
    std::vector<std::pair<std::string, std::string>> terrains;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const char* flag = "--terrain=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            const std::string argument = argv[i] + std::strlen(flag);
            const std::size_t equals = argument.find('=');
            if (equals == std::string::npos) {
                std::fprintf(stderr, "kestrum_bench: --terrain wants NAME=FILE, not %s\n", argument.c_str());
                return 2;
            }
            terrains.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
        } else {
            rest.push_back(argv[i]);
        }
    }

    // Wall-clock time: LoadObj shares a large file between threads.
    for (const auto& [name, path] : terrains) {
        benchmark::RegisterBenchmark(("LoadObj/" + name).c_str(), LoadObjBenchmark, path, 0u)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("LoadObj/" + name + "/one-thread").c_str(), LoadObjBenchmark, path, 1u)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // Wall-clock time: the frame runs on every core.
    // Each mesh sorted far to near, then with the depth test beside it.
    std::vector<std::pair<std::string, std::string>> frames{{"mountains.obj", "objs/mountains.obj"}};
    frames.insert(frames.end(), terrains.begin(), terrains.end());
    for (const auto& [name, path] : frames) {
        benchmark::RegisterBenchmark(("OnFrame/" + name).c_str(), OnFrameBenchmark, path, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("OnFrame/" + name + "/depth-buffer").c_str(), OnFrameBenchmark, path, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // The frame on every core against the frame on one.
    const int everyCore = int(std::max(1u, std::thread::hardware_concurrency()));
    for (const auto& [name, path] : terrains)
        benchmark::RegisterBenchmark(("OnFrameWorkers/" + name).c_str(), OnFrameWorkersBenchmark, path, everyCore)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(4.0);
    benchmark::RegisterBenchmark("FillRectangle/canvas", FillRectangleBenchmark<BenchCanvas>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FillRectangle/canvas/PlotPixel", FillRectangleBenchmark<PlottingCanvas>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FillTriangle", FillTriangleBenchmark<BenchCanvas>)
        ->Arg(8)->Arg(400)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FillTriangle/PlotPixel", FillTriangleBenchmark<PlottingCanvas>)
        ->Arg(8)->Arg(400)->Unit(benchmark::kMicrosecond);
    for (const auto& [name, call, overridden] : DrawCalls()) {
        benchmark::RegisterBenchmark(name.c_str(), DrawCallBenchmark<BenchCanvas>, call)->Unit(benchmark::kMicrosecond);
        if (overridden) {
            benchmark::RegisterBenchmark((name + "/PlotPixel").c_str(), DrawCallBenchmark<PlottingCanvas>, call)
                ->Unit(benchmark::kMicrosecond);
        }
    }

    benchmark::RegisterBenchmark("Mix", MixerBenchmark)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
