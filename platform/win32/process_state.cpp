// The process-wide state of the Windows build, defined in one unit so that static
// initialisation creates it in declaration order before main() and tears it down in the
// reverse order after main() has returned: GDI+ is shut down first, then the image
// loader, the key map, the platform and the renderer are deleted.
#include "windows_include.h"
#include <objidl.h>
#include <gdiplus.h>

#include "kestrum/kestrum.h"
#include "key_map.h"

namespace vok {

std::unique_ptr<Renderer> rendererInstance;
std::unique_ptr<Platform> platformInstance;
std::map<uint64_t, KeyCode> keyMap;
std::unique_ptr<ImageLoader> imageLoaderInstance;
Kestrum* engineForPlatform = nullptr;
std::atomic<bool> engineRunning{false};

ULONG_PTR gdiplusToken = 0;

namespace {

// Starts GDI+ for the whole process; the image loader may only decode while it lives.
struct GdiplusSession {
    GdiplusSession() {
        const Gdiplus::GdiplusStartupInput input(nullptr, FALSE, FALSE);
        Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(gdiplusToken); }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
};

GdiplusSession gdiplusSession;

}  // namespace

}  // namespace vok
