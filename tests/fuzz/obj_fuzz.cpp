// Arbitrary text read as an OBJ mesh, then one frame of it drawn headless: the reader must
// stay inside its vertex list, and no value it produces may make the frame undefined.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "morvane.h"

namespace {

class FuzzViewer : public Morvane {
public:
    // A small canvas of the viewer's shape: every step of the frame runs as on the full one,
    // at a fraction of the pixels, so many more inputs are tried per second.
    FuzzViewer() : canvas(96, 64) {
        Configure(96, 64, 1, 1, false, false, false);
        targetSurface = &canvas;
        projection = Perspective(90.0f, 64.0f / 96.0f, 0.1f, 1000.0f);
    }

    void Show(const std::string& text) {
        mesh.tris.clear();
        std::istringstream in(text);
        mesh.ReadObj(in);
        OnFrame(0.0f);
    }

private:
    vok::Surface canvas;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static FuzzViewer viewer;
    viewer.Show(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
