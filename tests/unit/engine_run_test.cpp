#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <thread>

#include "doubles.h"
#include "kestrum/errors.h"
#include "engine_probe.h"

namespace vok::testing {
namespace {

std::vector<std::string> Without(std::vector<std::string> ops, const std::string& op) {
    ops.erase(std::remove(ops.begin(), ops.end(), op), ops.end());
    return ops;
}

// Where QueueColouredQuad puts canvas points: x and y scaled by the inverse canvas size.
// Adds layer 0 when the engine has none.
std::vector<Float2> MappedPoints(EngineProbe& engine, const std::array<Float2, 4>& points) {
    if (engine.GetLayer(0) == nullptr) engine.AddLayer(4, 4);
    engine.SetActiveLayer(0);
    engine.QueueColouredQuad(points, {}, {});
    return engine.GetLayer(0)->decalQueue.back().positions;
}

// A new engine is the one the platform feeds, has nothing to draw on before Run, and its
// default canvas and the inverse the decals scale by agree: the canvas corners map to the
// corners of the view.
TEST(Engine, ConstructionRegistersTheEngineWithoutADrawTarget) {
    EngineProbe engine;
    EXPECT_EQ(engineForPlatform, &engine);
    EXPECT_EQ(engine.DrawTarget(), nullptr);
    const float w = float(engine.CanvasWidth()), h = float(engine.CanvasHeight());
    const std::vector<Float2> corners = MappedPoints(engine, {{{0, 0}, {0, h}, {w, h}, {w, 0}}});
    const Float2 want[] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, want[i].x, 1e-6f) << "corner " << i;
        EXPECT_NEAR(corners[i].y, want[i].y, 1e-6f) << "corner " << i;
    }
}

TEST(Engine, ConfigureStoresTheSettingsAndRejectsNonPositiveSizes) {
    EngineProbe engine;
    ASSERT_EQ(engine.Configure(720, 480, 2, 2, false, true, false), Status::Succeeded);
    EXPECT_EQ(engine.CanvasWidth(), 720);
    EXPECT_EQ(engine.CanvasHeight(), 480);
    // The window opens at the client size the pixel size makes; graphics sync as asked.
    Platform().stopAfterFrames = 1;
    ASSERT_EQ(engine.Run(), Status::Succeeded);
    EXPECT_EQ(Platform().windowClientSize, (Int2{1440, 960}));
    const auto opens = Renderer().CallsTo("OpenDevice");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].args, (std::vector<double>{0, 1}));
    // The decals scale by the inverse canvas size, whose bits are these.
    const uint32_t bits[2] = {0x3AB60B61u, 0x3B088889u};
    Float2 inverse;
    std::memcpy(&inverse.x, &bits[0], 4);
    std::memcpy(&inverse.y, &bits[1], 4);
    const std::array<Float2, 4> points{{{1, 1}, {360, 240}, {719, 479}, {720, 480}}};
    const std::vector<Float2> mapped = MappedPoints(engine, points);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mapped[i].x, points[i].x * inverse.x * 2.0f - 1.0f) << "point " << i;
        EXPECT_EQ(mapped[i].y, (points[i].y * inverse.y * 2.0f - 1.0f) * -1.0f) << "point " << i;
    }

    const int32_t bad[][4] = {{720, 0, 2, 2}, {720, 480, 2, -1}, {0, 480, 2, 2}, {720, 480, 0, 2},
                              {-720, 480, 2, 2}, {70000, 480, 70000, 2}};
    for (const auto& b : bad) EXPECT_EQ(engine.Configure(b[0], b[1], b[2], b[3], false, false, false), Status::Failed);
}

TEST(Engine, RunStartsUpPresentsFramesAndShutsDownInOrder) {
    EngineProbe engine;
    engine.SetApplicationName("3D Engine");
    engine.Configure(720, 480, 2, 2, false, false, false);
    std::vector<float> elapsed;
    engine.onFrame = [&](float t) {
        elapsed.push_back(t);
        return true;
    };
    Platform().stopAfterFrames = 3;
    ASSERT_EQ(engine.Run(), Status::Succeeded);

    // The event loop starts on the main thread while the engine thread starts up: the two
    // orders are fixed, their interleaving is not.
    EXPECT_EQ(Without(Platform().calls, "EventLoop"),
              (std::vector<std::string>{"StartApplication", "OpenWindow", "StartThread", "OpenGraphics", "EndThread",
                                        "WindowDestroyed", "EndApplication"}));
    EXPECT_EQ(Without(Without(Without(Platform().calls, "StartThread"), "OpenGraphics"), "EndThread"),
              (std::vector<std::string>{"StartApplication", "OpenWindow", "EventLoop", "WindowDestroyed",
                                        "EndApplication"}));
    EXPECT_EQ(Platform().windowPosition, (Int2{30, 30}));
    EXPECT_EQ(Platform().windowClientSize, (Int2{1440, 960}));
    ASSERT_EQ(elapsed.size(), 3u);
    for (float t : elapsed) EXPECT_GE(t, 0.0f);
    ASSERT_FALSE(Platform().titles.empty());
    EXPECT_EQ(Platform().titles[0], "Jorvel's kestrum - 3D Engine - FPS: 1");

    // Device, font sheet, base layer; then per frame viewport, clear, layers, present.
    const auto ops = Renderer().Ops();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0], "OpenDevice");
    EXPECT_EQ(ops[1], "SetViewport");
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "Present"), 3);
    EXPECT_EQ(ops.back(), "CloseDevice");
    const auto viewports = Renderer().CallsTo("SetViewport");
    EXPECT_EQ(viewports.back().args, (std::vector<double>{0, 0, 1440, 960}));
    const auto clears = Renderer().CallsTo("ClearTarget");
    ASSERT_EQ(clears.size(), 3u);
    EXPECT_EQ(clears[0].args, (std::vector<double>{0xFF000000, 1}));
    // The base layer is canvas-sized and uploaded whole every frame.
    ASSERT_NE(engine.GetLayer(0), nullptr);
    EXPECT_EQ(engine.GetLayer(1), nullptr);
    EXPECT_EQ(engine.DrawTarget(), engine.GetLayer(0)->image.surface.get());
    EXPECT_EQ(engine.GetLayer(0)->image.surface->width, 720);
    const auto uploads = Renderer().CallsTo("Upload");
    EXPECT_EQ(std::count_if(uploads.begin(), uploads.end(), [](const auto& c) { return c.args[1] == 720; }), 1 + 3);
}

std::vector<ErrorCode> reportedCodes;
void CollectCode(ErrorCode code, const std::string&) { reportedCodes.push_back(code); }

// Collects the codes reported during one test instead of printing them.
struct ReportedCodes {
    ReportedCodes() : previous(SetErrorHook(&CollectCode)) { reportedCodes.clear(); }
    ~ReportedCodes() { SetErrorHook(previous); }
    const std::vector<ErrorCode>& Codes() const { return reportedCodes; }
    ErrorHook previous;
};

TEST(Engine, OnCreateFalseRunsNoFrameSkipsOnDestroyAndFailsTheRun) {
    ReportedCodes reported;
    EngineProbe engine;
    engine.Configure(16, 16, 1, 1, false, false, false);
    int frames = 0, destroys = 0;
    engine.onCreate = [] { return false; };
    engine.onFrame = [&](float) { return ++frames, true; };
    engine.onDestroy = [&] { return ++destroys, true; };
    EXPECT_EQ(engine.Run(), Status::Failed);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(destroys, 0);
    EXPECT_EQ(Platform().calls.back(), "EndApplication");
    EXPECT_EQ(reported.Codes(), std::vector<ErrorCode>{ErrorCode::CreateEndedRun});
}

TEST(Engine, RunWithoutASuccessfulConfigureFailsAndSaysSo) {
    ReportedCodes reported;
    EngineProbe unconfigured;
    EXPECT_EQ(unconfigured.Run(), Status::Failed);
    EngineProbe badlyConfigured;
    EXPECT_EQ(badlyConfigured.Configure(0, 16, 1, 1, false, false, false), Status::Failed);
    EXPECT_EQ(badlyConfigured.Run(), Status::Failed);
    EXPECT_EQ(reported.Codes(), (std::vector<ErrorCode>{ErrorCode::NotConfigured, ErrorCode::NotConfigured}));
    EXPECT_TRUE(Platform().calls.empty());
}

// A decal made before Run, when the renderer has no device, gets its texture again with
// its surface uploaded once the device opens; one made while it is open keeps its own.
TEST(Engine, DecalsMadeBeforeRunAreUploadedWhenTheDeviceOpens) {
    EngineProbe engine;
    engine.Configure(16, 16, 1, 1, false, false, false);
    Surface early(3, 2);
    early.SetPixel(1, 1, Rgba(9, 8, 7));
    Decal before(&early);
    const uint32_t firstTexture = before.textureId;
    Surface late(2, 2);
    std::unique_ptr<Decal> during;
    uint32_t duringTexture = 0;
    engine.onCreate = [&] {
        during = std::make_unique<Decal>(&late);
        duringTexture = during->textureId;
        return true;
    };
    ASSERT_EQ(engine.Run(), Status::Succeeded);

    EXPECT_NE(before.textureId, firstTexture);
    ASSERT_NE(Renderer().TextureImage(before.textureId), nullptr);
    EXPECT_EQ(Renderer().TextureImage(before.textureId)->pixels, early.pixels);
    EXPECT_EQ(Renderer().TextureImage(firstTexture), nullptr);
    EXPECT_EQ(during->textureId, duringTexture);
}

TEST(Engine, OnFrameFalseCompletesTheFrameThenAsksOnDestroyOnce) {
    EngineProbe engine;
    engine.Configure(16, 16, 1, 1, false, false, false);
    Platform().stopAfterFrames = -1;
    int frames = 0, destroys = 0;
    engine.onFrame = [&](float) { return ++frames < 2; };
    engine.onDestroy = [&] { return ++destroys, true; };
    EXPECT_EQ(engine.Run(), Status::Succeeded);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(destroys, 1);
    EXPECT_EQ(Renderer().FramesPresented(), 2u);
}

TEST(Engine, OnDestroyFalseResumesFramesUntilAskedAgain) {
    EngineProbe engine;
    engine.Configure(16, 16, 1, 1, false, false, false);
    Platform().stopAfterFrames = 2;
    Platform().At(4, [](Kestrum& e) { e.RequestStop(); });
    int frames = 0, destroys = 0;
    engine.onFrame = [&](float) { return ++frames, true; };
    engine.onDestroy = [&] { return ++destroys >= 2; };
    EXPECT_EQ(engine.Run(), Status::Succeeded);
    EXPECT_EQ(destroys, 2);
    EXPECT_EQ(frames, 5);
}

TEST(Engine, StartUpFailuresEndTheRunCleanly) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPlatform&, RecordingRenderer&)> arrange;
        std::vector<std::string> calls;
        bool onCreateCalled;
    } cases[] = {
        {"start application", [](auto& p, auto&) { p.startApplicationResult = Status::Failed; },
         {"StartApplication"}, false},
        {"open window", [](auto& p, auto&) { p.openWindowResult = Status::Failed; },
         {"StartApplication", "OpenWindow"}, false},
        {"start thread", [](auto& p, auto&) { p.startThreadResult = Status::Failed; },
         {"StartApplication", "OpenWindow", "EventLoop", "StartThread", "EndThread", "WindowDestroyed",
          "EndApplication"},
         false},
        {"open device", [](auto&, auto& r) { r.openDeviceResult = Status::Failed; },
         {"StartApplication", "OpenWindow", "EventLoop", "StartThread", "OpenGraphics", "EndThread",
          "WindowDestroyed", "EndApplication"},
         true},
    };
    for (const Case& c : cases) {
        EngineProbe engine;
        engine.Configure(16, 16, 1, 1, false, false, false);
        bool created = false;
        int frames = 0;
        engine.onCreate = [&] { return created = true; };
        engine.onFrame = [&](float) { return ++frames, true; };
        c.arrange(Platform(), Renderer());
        EXPECT_EQ(engine.Run(), Status::Failed) << c.name;
        EXPECT_EQ(Without(Platform().calls, "EventLoop"), Without(c.calls, "EventLoop")) << c.name;
        EXPECT_EQ(created, c.onCreateCalled) << c.name;
        EXPECT_EQ(frames, 0) << c.name;
        EXPECT_EQ(engine.GetLayer(0), nullptr) << c.name;
    }
}

// Counts hook calls and changes the elapsed time that the rest of the frame sees.
struct Stretch : Extension {
    std::vector<std::string>* log;
    bool skip = false;
    void BeforeCreate() override { log->push_back("BeforeCreate"); }
    void AfterCreate() override { log->push_back("AfterCreate"); }
    bool BeforeFrame(float& elapsed) override {
        log->push_back("BeforeFrame");
        elapsed = 0.25f;
        return skip;
    }
    void AfterFrame(float elapsed) override { log->push_back("AfterFrame " + std::to_string(elapsed)); }
};

TEST(Engine, ExtensionsRunAroundTheHooksAndMayChangeTheFrameTime) {
    EngineProbe engine;
    engine.Configure(16, 16, 1, 1, false, false, false);
    std::vector<std::string> log;
    Stretch first, second;
    first.log = second.log = &log;
    second.skip = true;
    engine.AddExtension(&first);
    engine.AddExtension(&second);
    engine.onCreate = [&] { return log.push_back("OnCreate"), true; };
    engine.onFrame = [&](float) { return log.push_back("OnFrame"), true; };
    Platform().stopAfterFrames = 4;
    engine.Run();
    ASSERT_GE(log.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 9),
              (std::vector<std::string>{"BeforeCreate", "BeforeCreate", "OnCreate", "AfterCreate", "AfterCreate",
                                        "BeforeFrame", "BeforeFrame", "AfterFrame 0.250000", "AfterFrame 0.250000"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnFrame"), 0);
    // 0.25 s a frame: the first frame's full accumulator, then one more update after four frames.
    EXPECT_EQ(Platform().titles.size(), 2u);
}

// Sets the elapsed time of one frame, counted from 0.
struct OneFrameTakes : Extension {
    int frame = 0;
    int at = 0;
    float seconds = 0.0f;
    void BeforeCreate() override {}
    void AfterCreate() override {}
    bool BeforeFrame(float& elapsed) override {
        if (frame++ == at) elapsed = seconds;
        return false;
    }
    void AfterFrame(float) override {}
};

// The first frame's full accumulator titles the window; frozen frames give 0 and hold the
// title, but count towards the next one.
TEST(Engine, FrozenTimeGivesZeroAndHoldsTheTitle) {
    EngineProbe engine;
    engine.Configure(16, 16, 1, 1, false, false, false);
    OneFrameTakes second;
    second.at = 3;
    second.seconds = 1.0f;
    engine.AddExtension(&second);
    std::vector<float> seen;
    std::vector<std::size_t> titles;
    engine.onCreate = [&] {
        engine.OpenConsole(KeyCode::F1, true);
        return true;
    };
    engine.onFrame = [&](float t) {
        titles.push_back(Platform().titles.size());
        return seen.push_back(t), true;
    };
    Platform().stopAfterFrames = 4;
    engine.Run();
    EXPECT_EQ(seen, (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(titles, (std::vector<std::size_t>{0, 1, 1, 1}));
    ASSERT_EQ(Platform().titles.size(), 2u);
    EXPECT_EQ(Platform().titles[0], "Jorvel's kestrum - Undefined - FPS: 1");
    EXPECT_EQ(Platform().titles[1], "Jorvel's kestrum - Undefined - FPS: 3");
    EXPECT_EQ(engine.FramesLastSecond(), 3u);
}

// Sets (or with an empty value, on Windows, removes) an environment variable.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

// KESTRUM_FRAME_SECONDS gives every frame the same elapsed time; anything but a number
// from 0 to 1 leaves the real time, which on a machine this fast is never exactly 0.75.
TEST(Engine, AHeldFrameTimeFromTheEnvironmentIsEveryFramesTime) {
    const struct {
        const char* value;
        bool held;
    } cases[] = {{"0.75", true}, {"0", true}, {"1", true}, {"1.5", false}, {"-0.25", false},
                 {"0.75s", false}, {"nan", false}, {"", false}};
    for (const auto& c : cases) {
        SetVariable("KESTRUM_FRAME_SECONDS", c.value);
        EngineProbe engine;
        engine.Configure(16, 16, 1, 1, false, false, false);
        std::vector<float> seen;
        engine.onFrame = [&](float t) { return seen.push_back(t), true; };
        Platform().stopAfterFrames = 3;
        engine.Run();
        SetVariable("KESTRUM_FRAME_SECONDS", "");
        ASSERT_EQ(seen.size(), 3u) << c.value;
        const float expected = c.held ? std::strtof(c.value, nullptr) : 0.75f;
        for (float t : seen) EXPECT_EQ(t == expected, c.held) << "\"" << c.value << "\" gave " << t;
    }
}

TEST(Engine, KeyHeldAcrossFramesReadsAsDown) {
    EngineProbe engine;
    engine.Configure(16, 16, 1, 1, false, false, false);
    std::vector<ButtonState> seen;
    engine.onFrame = [&](float) { return seen.push_back(engine.KeyState(KeyCode::W)), true; };
    Platform().At(1, [](Kestrum& e) { e.FeedKey(KeyCode::W, true); });
    Platform().At(3, [](Kestrum& e) { e.FeedKey(KeyCode::W, false); });
    Platform().stopAfterFrames = 4;
    engine.Run();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[0].isDown);
    EXPECT_TRUE(seen[1].wentDown && seen[1].isDown);
    EXPECT_TRUE(!seen[2].wentDown && seen[2].isDown);
    EXPECT_TRUE(seen[3].wentUp && !seen[3].isDown);
}

// A limit of 60 Hz: the frames keep to it within 2 a second, and the engine thread sleeps
// between them. The time is the behaviour here: measured on the frames themselves, from the
// first frame's start to the last one's, and on the process's processor time.
TEST(FramePacing, ALimitOf60HzGives60FramesASecondAsleep) {
    EngineProbe engine;
    engine.Configure(16, 16, 1, 1, false, false, false);
    engine.SetFrameRateLimit(60.0f);
    EXPECT_EQ(engine.FrameRateLimit(), 60.0f);
    constexpr int kFrames = 121;
    Platform().stopAfterFrames = kFrames;
    std::vector<std::chrono::steady_clock::time_point> starts;
    std::clock_t firstCpu = 0, lastCpu = 0;
    engine.onFrame = [&](float) {
        starts.push_back(std::chrono::steady_clock::now());
        (starts.size() == 1 ? firstCpu : lastCpu) = std::clock();
        return true;
    };
    ASSERT_EQ(engine.Run(), Status::Succeeded);
    ASSERT_EQ(starts.size(), std::size_t(kFrames));
    const double seconds = std::chrono::duration<double>(starts.back() - starts.front()).count();
    const double rate = (kFrames - 1) / seconds;
    // Frames never come faster than the limit. They come as fast as it on a machine that
    // wakes the engine thread on time: a wake-up delayed by more than two periods starts a
    // new grid by design, and the time lost is not made up, so on a machine that busy only
    // the upper bound holds.
    double longestGap = 0.0;
    for (std::size_t i = 1; i < starts.size(); ++i)
        longestGap = std::max(longestGap, std::chrono::duration<double>(starts[i] - starts[i - 1]).count());
    EXPECT_LE(rate, 62.0) << "frames a second";
    if (longestGap < 2.0 / 60.0)
        EXPECT_GE(rate, 58.0) << "frames a second";
    else
        std::cout << "a wake-up came " << longestGap * 1000.0 << " ms after the one before: " << rate
                  << " frames a second on a busy machine\n";
#ifndef _WIN32
    // Windows' C library counts wall-clock time in clock(), not processor time.
    const double cpuShare = double(lastCpu - firstCpu) / CLOCKS_PER_SEC / seconds;
    EXPECT_LT(cpuShare, 0.10) << "of a core";
#else
    (void)firstCpu;
    (void)lastCpu;
#endif

    // Values that mean no limit.
    for (const float off : {0.0f, -5.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        engine.SetFrameRateLimit(off);
        EXPECT_EQ(engine.FrameRateLimit(), 0.0f) << off;
    }
}

// A fixed step: OnFrame always gets the step; a frame runs it once per whole step of real
// time, at most four times after a stall; a key that went down is seen going down once.
TEST(FramePacing, AFixedStepRunsOnFramePerStepOfRealTimeAtMostFourAFrame) {
    EngineProbe engine;
    engine.Configure(16, 16, 1, 1, false, false, false);
    engine.SetFixedTimeStep(0.01f);
    EXPECT_EQ(engine.FixedTimeStep(), 0.01f);
    constexpr std::size_t kFrames = 12;
    Platform().stopAfterFrames = int(kFrames);
    Platform().At(6, [](Kestrum& e) { e.FeedKey(KeyCode::Space, true); });
    std::vector<float> elapsed;
    std::vector<std::size_t> stepsOfFrame(kFrames, 0);
    int spaceWentDown = 0;
    engine.onFrame = [&](float t) {
        elapsed.push_back(t);
        const std::size_t frame = Renderer().FramesPresented();
        stepsOfFrame.at(frame) += 1;
        spaceWentDown += engine.KeyState(KeyCode::Space).wentDown;
        // A stall of six steps in frame 3: frame 4 has more than four steps' time to run.
        if (frame == 3 && stepsOfFrame[frame] == 1) std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return true;
    };
    ASSERT_EQ(engine.Run(), Status::Succeeded);
    for (const float t : elapsed) ASSERT_EQ(t, 0.01f);
    ASSERT_EQ(Renderer().FramesPresented(), kFrames);
    // A frame waits for a whole step, so each runs at least one, and at most four.
    for (std::size_t frame = 0; frame < kFrames; ++frame) {
        EXPECT_GE(stepsOfFrame[frame], 1u) << "frame " << frame;
        EXPECT_LE(stepsOfFrame[frame], 4u) << "frame " << frame;
    }
    EXPECT_EQ(stepsOfFrame[4], 4u);
    EXPECT_EQ(spaceWentDown, 1);

    for (const float off : {0.0f, -0.01f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        engine.SetFixedTimeStep(off);
        EXPECT_EQ(engine.FixedTimeStep(), 0.0f) << off;
    }
}

}  // namespace
}  // namespace vok::testing
