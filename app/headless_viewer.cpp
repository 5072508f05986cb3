#include "headless_viewer.h"

#include <sstream>

#include "vector_math.h"

namespace morvane {

HeadlessViewer::HeadlessViewer(int32_t width, int32_t height, int frameWorkers) : canvas(width, height) {
    if (frameWorkers > 0) schedule.SetWorkerCount(frameWorkers);
    // The viewer's window pixels, which only Run shows.
    Configure(width, height, 2, 2, false, false, false);
    targetSurface = &canvas;
    // As OnCreate sets it, which is not run here: it would start reading the default mesh.
    projection = Perspective(90.0f, float(height) / float(width), 0.1f, 1000.0f);
}

bool HeadlessViewer::LoadObj(const std::string& path) {
    mesh = Mesh();
    return mesh.LoadObj(path);
}

void HeadlessViewer::ReadObj(const std::string& text) {
    mesh.tris.clear();
    std::istringstream in(text);
    mesh.ReadObj(in);
}

void HeadlessViewer::SetMesh(const Mesh& other) { mesh.tris = other.tris; }

void HeadlessViewer::Frame() { OnFrame(0.0f); }

}  // namespace morvane
