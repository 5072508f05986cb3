#pragma once

#include <sstream>
#include <string>

#include "kestrum/kestrum.h"
#include "morvane.h"
#include "vector_math.h"

namespace morvane {

// A viewer whose frames a test steps by hand, drawing into its own 720 x 480 canvas,
// with the projection that OnCreate builds and the scene state open to the test.
class ViewerProbe : public Morvane {
public:
    ViewerProbe() : canvas(720, 480) {
        Configure(720, 480, 2, 2, false, false, false);
        targetSurface = &canvas;
        projection = Perspective(90.0f, 480.0f / 720.0f, 0.1f, 1000.0f);
    }

    void Frame(float elapsed = 0.0f) { OnFrame(elapsed); }
    void SetKey(vok::KeyCode key, bool down) {
        FeedKey(key, down);
        DeriveInputStates();
    }
    void LoadText(const std::string& obj) {
        std::istringstream in(obj);
        mesh.ReadObj(in);
    }

    vok::Surface canvas;
    using Kestrum::DeriveInputStates;
    using Morvane::camera;
    using Morvane::mesh;
    using Morvane::projection;
    using Morvane::RasterList;
};

}  // namespace morvane
