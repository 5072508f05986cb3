// The choice of backend from the environment, and the headless backend running an engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine_probe.h"
#include "kestrum/backend.h"
#include "kestrum/errors.h"
#include "kestrum/headless.h"

namespace vok::testing {
namespace {

// Collected at namespace scope because Collect is a free function with no object to write to.
// SetUp empties the list, so a test that compares it with a whole vector sees only its own errors.
std::vector<ErrorCode> reported;
void Collect(ErrorCode code, const std::string&) { reported.push_back(code); }

// Sets or unsets the variables a backend is chosen by, for one test, and lets the table
// choose instead of the test doubles; puts everything back afterwards.
class BackendChoice : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"KESTRUM_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            // The value is copied into a string before unsetenv, which may invalidate the pointer
            // getenv returned. The optional keeps a variable that was unset apart from one that
            // was set but empty.
            saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            unsetenv(name);
        }
        // This has to come before the override is dropped, because afterwards ChooseBackend
        // answers from the environment. The hook is not installed yet either, so anything this
        // call reports stays out of `reported`.
        previousOverride = ChooseBackend();
        SetBackendOverride(nullptr);
        reported.clear();
        previousHook = SetErrorHook(&Collect);
    }
    void TearDown() override {
        SetErrorHook(previousHook);
        SetBackendOverride(previousOverride);
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    const Backend* previousOverride = nullptr;
    ErrorHook previousHook = nullptr;
};

TEST_F(BackendChoice, NamedBackendsAreTakenAndUnknownNamesReported) {
    setenv("KESTRUM_PLATFORM", "headless", 1);
    ASSERT_NE(ChooseBackend(), nullptr);
    EXPECT_EQ(ChooseBackend()->name, HeadlessBackend().name);
    // DISPLAY is still unset here, so a backend asked for by name is returned without a display
    // being announced.
    setenv("KESTRUM_PLATFORM", "x11", 1);
    ASSERT_NE(ChooseBackend(), nullptr);
    EXPECT_EQ(ChooseBackend()->name, "x11");
    EXPECT_TRUE(reported.empty());

    setenv("KESTRUM_PLATFORM", "nonsense", 1);
    // Called just once, unlike the checks above, because the next line expects exactly one
    // reported error.
    EXPECT_EQ(ChooseBackend(), nullptr);
    EXPECT_EQ(reported, std::vector<ErrorCode>{ErrorCode::UnknownBackend});
}

TEST_F(BackendChoice, UnsetItTakesAnAnnouncedDisplayAndNeverHeadless) {
    EXPECT_EQ(ChooseBackend(), nullptr);
    EXPECT_EQ(reported, std::vector<ErrorCode>{ErrorCode::NoDisplay});

    setenv("DISPLAY", ":7", 1);
    ASSERT_NE(ChooseBackend(), nullptr);
    EXPECT_EQ(ChooseBackend()->name, "x11");
    // An empty name is no choice.
    setenv("KESTRUM_PLATFORM", "", 1);
    EXPECT_EQ(ChooseBackend()->name, "x11");
}

TEST_F(BackendChoice, AnEngineWithoutABackendFailsToRun) {
    setenv("KESTRUM_PLATFORM", "nonsense", 1);
    EngineProbe engine;
    // Configure succeeds even with the bad name; the backend matters only once Run needs it.
    ASSERT_EQ(engine.Configure(16, 16, 1, 1, false, false, false), Status::Succeeded);
    EXPECT_EQ(engine.Run(), Status::Failed);
    EXPECT_EQ(reported, std::vector<ErrorCode>{ErrorCode::UnknownBackend});
}

TEST_F(BackendChoice, TheHeadlessBackendRunsFramesAndKeepsWhatWasShown) {
    setenv("KESTRUM_PLATFORM", "headless", 1);
    EngineProbe engine;
    engine.SetApplicationName("probe");
    ASSERT_EQ(engine.Configure(8, 4, 3, 3, false, false, false), Status::Succeeded);
    int frames = 0;
    engine.onFrame = [&](float) {
        engine.FillRectangle(0, 0, 8, 4, Rgba(10, 20, 30));
        engine.FillRectangle(2, 1, 1, 1, Rgba(200, 100, 50));
        // Returns true for frames 1 and 2 and false for frame 3, which ends the run. That last
        // frame is still presented, hence the count of 3 below.
        return ++frames < 3;
    };
    const std::filesystem::path shot = std::filesystem::temp_directory_path() / "kestrum_headless_shot.png";
    // The screenshot is taken from the destroy hook because the device is already closed when Run
    // returns.
    engine.onDestroy = [&] {
        EXPECT_EQ(engine.SaveScreenshot(shot.string()), Status::Succeeded);
        return true;
    };
    ASSERT_EQ(engine.Run(), Status::Succeeded);
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(std::filesystem::exists(shot));
    std::filesystem::remove(shot);

    // The downcasts hold only because KESTRUM_PLATFORM named the headless backend above. Both
    // instances outlive Run, so their final state can be read here.
    auto& platform = static_cast<Platform_Headless&>(*platformInstance);
    auto& renderer = static_cast<Renderer_Headless&>(*rendererInstance);
    EXPECT_EQ(platform.Title().rfind("Jorvel's kestrum - probe - FPS: ", 0), 0u) << platform.Title();
    EXPECT_EQ(renderer.FramesPresented(), 3u);
    EXPECT_FALSE(renderer.IsDeviceOpen());
    const Surface* canvas = renderer.TextureImage(engine.GetLayer(0)->image.decal->textureId);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->width, 8);
    // Pixels are stored row by row, so column 2 of row 1 is index 1 * 8 + 2 = 10, the single pixel
    // of the second rectangle. Index 0 shows the first rectangle's colour around it.
    EXPECT_EQ(canvas->pixels[1 * 8 + 2], Rgba(200, 100, 50));
    EXPECT_EQ(canvas->pixels[0], Rgba(10, 20, 30));
}

}  // namespace
}  // namespace vok::testing
