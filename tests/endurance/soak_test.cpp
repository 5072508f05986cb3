// The viewer runs many frames headless, on the scripted platform and the recording
// renderer, with keys held, the window resized and the focus lost now and then. Its
// resident memory and its live textures must not grow after the first tenth of the run.
// Under AddressSanitizer LeakSanitizer checks at exit that nothing leaked.
//
//   endurance_soak_tests --frames=100000
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "doubles.h"
#include "endurance_support.h"
#include "morvane.h"

namespace vok::endurance {
namespace {

long frameCount = 5000;

struct Sample {
    std::size_t resident = 0;
    std::size_t textures = 0;
};

Sample Take() { return {ResidentBytes(getpid()), testing::Renderer().LiveTextureCount()}; }

// Keys, sizes and focus changes every thousand frames: the camera walks out and back and
// turns, so the frame lists see every size the mountains give them.
void Script(testing::ScriptedPlatform& platform, long frames) {
    for (long start = 0; start < frames; start += 1000) {
        const int at = int(start);
        const int32_t width = 1440 - 40 * int32_t(start / 1000 % 10);
        platform.At(at, [](Kestrum& e) { e.FeedKey(KeyCode::D, true); });
        platform.At(at + 100, [](Kestrum& e) { e.FeedKey(KeyCode::W, true); });
        platform.At(at + 300, [](Kestrum& e) { e.FeedKey(KeyCode::W, false); });
        platform.At(at + 400, [width](Kestrum& e) { e.ApplyWindowSize(width, 960); });
        platform.At(at + 500, [](Kestrum& e) { e.FeedKey(KeyCode::S, true); });
        platform.At(at + 700, [](Kestrum& e) { e.FeedKey(KeyCode::S, false); });
        platform.At(at + 800, [](Kestrum& e) {
            e.FeedKey(KeyCode::Up, true);
            e.FeedWindowFocus(false);
            e.ReleaseAllInputs();
        });
        platform.At(at + 900, [](Kestrum& e) {
            e.FeedWindowFocus(true);
            e.ApplyWindowSize(1440, 960);
        });
    }
}

TEST(HeadlessSoak, MemoryAndTexturesStayFlat) {
    ASSERT_GE(frameCount, 10);
    morvane::Morvane viewer;
    ASSERT_EQ(viewer.Configure(720, 480, 2, 2, false, false, false), Status::Succeeded);
    testing::ScriptedPlatform& platform = testing::Platform();
    testing::RecordingRenderer& renderer = testing::Renderer();
    renderer.recordCalls = false;
    platform.stopAfterFrames = int(frameCount);
    Script(platform, frameCount);
    Sample start, first, last;
    platform.At(0, [&](Kestrum&) { start = Take(); });
    platform.At(int(frameCount / 10), [&](Kestrum&) { first = Take(); });
    platform.At(int(frameCount - 1), [&](Kestrum&) { last = Take(); });

    ASSERT_EQ(viewer.Run(), Status::Succeeded);
    EXPECT_EQ(renderer.FramesPresented(), uint64_t(frameCount));
    EXPECT_GT(first.textures, 0u);
    EXPECT_EQ(last.textures, first.textures);
    const double growth = (double(last.resident) - double(first.resident)) / 1024.0;
    std::printf("frames %ld; resident at the start: %zu KiB, at frame %ld: %zu KiB, at the end: %zu KiB (%+.0f KiB); "
                "live textures %zu\n",
                frameCount, start.resident / 1024, frameCount / 10, first.resident / 1024, last.resident / 1024, growth,
                last.textures);
    if (kAddressSanitizer) return;
    ASSERT_GT(first.resident, 0u);
    EXPECT_LE(growth, 1024.0) << "resident memory grew by more than 1 MiB";
}

}  // namespace
}  // namespace vok::endurance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vok::endurance::frameCount = vok::endurance::CountOption(argc, argv, "frames", vok::endurance::frameCount);
    return RUN_ALL_TESTS();
}
