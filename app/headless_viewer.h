#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry.h"
#include "kestrum/surface.h"
#include "morvane.h"

namespace morvane {

// The viewer without a window, for tests and benchmarks: the caller loads a mesh and runs
// frames one at a time, each drawn into a canvas of this object's own, and reads what they
// built. The camera starts where the viewer starts it for its default mesh, and no model is
// framed. The engine still sets up services: a program without test doubles chooses
// vok::HeadlessBackend() before making one. Run works as the viewer's own, drawing into the
// engine's canvas instead.
class HeadlessViewer : public Morvane {
public:
    // A canvas of width x height, with the viewer's projection for that aspect; by default
    // the viewer's own. `frameWorkers` above 0 is how many frame workers the first frame
    // starts; 0 leaves the viewer's own choice.
    explicit HeadlessViewer(int32_t width = 720, int32_t height = 480, int frameWorkers = 0);

    // The mesh the frames draw, replaced: by an OBJ file's faces, into fresh storage (false,
    // with an empty mesh, when the file cannot be opened); by the faces of OBJ text; or by
    // a copy of another mesh.
    bool LoadObj(const std::string& path);
    void ReadObj(const std::string& text);
    void SetMesh(const Mesh& other);

    // One frame with no time passed and no input.
    void Frame();
    // The frames that follow test each pixel's depth (true) or sort faces far to near.
    void SetDepthTest(bool on) { schedule.SetDepthTest(on); }

    const Mesh& Model() const { return mesh; }
    // The last frame's triangles on the canvas, in draw order.
    using Morvane::RasterList;
    // The canvas frames draw into: this object's own, or the engine's once Run has started.
    const vok::Surface& Canvas() const { return *DrawTarget(); }

private:
    vok::Surface canvas;
};

}  // namespace morvane
