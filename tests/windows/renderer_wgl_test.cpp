/*
 * Runs the real renderer in a small window and checks the context's properties and the pixels read
 * back from it. SetUp opens the window before the graphics, because a WGL context is made for a
 * window's device context, and TearDown undoes this in reverse. The platform and renderer are
 * reached through the global instance pointers, and the context is current only on the thread that
 * runs the tests.
 */
#include <gtest/gtest.h>

#include "engine_probe.h"
#include "gl_context.h"
#include "platform_windows.h"

namespace vok::testing {
namespace {

using GetSwapIntervalFunction = int(WINAPI*)();

// The renderer on a real WGL context, current on this thread, in a 64 x 48 window.
class RendererWglTest : public ::testing::Test {
protected:
    void SetUp() override {
        Int2 position{30, 30};
        Int2 size{64, 48};
        ASSERT_EQ(platform().OpenWindow(position, size, false), Status::Succeeded);
        Int2 origin{0, 0};
        ASSERT_EQ(platform().OpenGraphics(false, false, origin, size), Status::Succeeded);
    }
    void TearDown() override {
        rendererInstance->CloseDevice();
        DestroyWindow(platform().window);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }

    // The cast is unchecked and holds only while platformInstance points to a Platform_Windows.
    static Platform_Windows& platform() { return static_cast<Platform_Windows&>(*platformInstance); }
    static Renderer& renderer() { return *rendererInstance; }

    Surface ReadFrame() {
        Surface frame(64, 48);
        renderer().ReadBack(0, &frame);
        return frame;
    }

    EngineProbe engine;
};

TEST_F(RendererWglTest, OpenDeviceMakesADoubleBufferedRgbaContextCurrent) {
    EXPECT_TRUE(WglContextCalls().isCurrent());
    // The window class has CS_OWNDC, so this is the window's private device context and needs no
    // release.
    const HDC deviceContext = GetDC(platform().window);
    PIXELFORMATDESCRIPTOR format{};
    ASSERT_NE(DescribePixelFormat(deviceContext, GetPixelFormat(deviceContext), sizeof(format), &format), 0);
    const DWORD wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    // Only the wanted flags are compared, as a driver may set others as well.
    EXPECT_EQ(format.dwFlags & wanted, wanted);
    EXPECT_EQ(format.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GE(format.cColorBits, 24);

    // With display sync off, swaps do not wait, where the driver lets us tell.
    const auto getInterval =
        reinterpret_cast<GetSwapIntervalFunction>(reinterpret_cast<void*>(wglGetProcAddress("wglGetSwapIntervalEXT")));
    // The lookup gives null where the driver lacks the extension, and the check is then skipped.
    if (getInterval != nullptr) {
        EXPECT_EQ(getInterval(), 0);
    }
}

TEST_F(RendererWglTest, ALayerFillsTheViewportWithTheSurfacesFirstRowAtTheTop) {
    renderer().ClearTarget(Rgba(255, 0, 0, 255), true);
    // Red is none of the image's four colours, so a layer that was not drawn cannot pass below.
    EXPECT_EQ(ReadFrame().GetPixel(5, 5), Rgba(255, 0, 0, 255));

    Surface image(2, 2);
    image.SetPixel(0, 0, Rgba(10, 20, 30, 255));
    image.SetPixel(1, 0, Rgba(40, 50, 60, 255));
    image.SetPixel(0, 1, Rgba(70, 80, 90, 255));
    image.SetPixel(1, 1, Rgba(100, 110, 120, 255));
    const uint32_t texture = renderer().MakeTexture(2, 2, false, true);
    renderer().UseTexture(texture);
    renderer().Upload(texture, &image);
    renderer().BeginLayers();
    renderer().DrawLayer({0, 0}, {1, 1}, Rgba(255, 255, 255, 255));
    // Read back bottom row first: row 47 is the top of the window.
    const Surface frame = ReadFrame();
    // Each texel covers 32 x 24 pixels. Row 40 from the bottom is row 7 from the top, so 10, 40
    // lies in the top left texel 0, 0, and 50, 5 lies in the bottom right texel 1, 1.
    EXPECT_EQ(frame.GetPixel(10, 40), Rgba(10, 20, 30, 255));
    EXPECT_EQ(frame.GetPixel(50, 40), Rgba(40, 50, 60, 255));
    EXPECT_EQ(frame.GetPixel(10, 5), Rgba(70, 80, 90, 255));
    EXPECT_EQ(frame.GetPixel(50, 5), Rgba(100, 110, 120, 255));
    renderer().Present();
    renderer().FreeTexture(texture);
}

TEST_F(RendererWglTest, AfterCloseNoContextIsCurrentAndFreeingATextureDoesNothing) {
    const uint32_t texture = renderer().MakeTexture(4, 4, true, false);
    EXPECT_EQ(renderer().CloseDevice(), Status::Succeeded);
    EXPECT_FALSE(WglContextCalls().isCurrent());
    EXPECT_EQ(renderer().FreeTexture(texture), texture);
    // Closing twice must succeed; TearDown closes once more after this.
    EXPECT_EQ(renderer().CloseDevice(), Status::Succeeded);
}

}  // namespace
}  // namespace vok::testing
