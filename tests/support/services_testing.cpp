#include "recording_renderer.h"
#include "scripted_platform.h"

namespace vok {

// Every engine in a test program runs on the test doubles. A test reaches them through
// vok::testing::Platform() and vok::testing::Renderer().
void Kestrum::SetUpServices() {
    imageLoaderInstance.reset();
    platformInstance = std::make_unique<testing::ScriptedPlatform>();
    rendererInstance = std::make_unique<testing::RecordingRenderer>();
    engineForPlatform = this;
}

}  // namespace vok
