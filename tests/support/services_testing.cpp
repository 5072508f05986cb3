#include "kestrum/backend.h"
#include "recording_renderer.h"
#include "scripted_platform.h"

namespace vok::testing {

namespace {

// Every engine in a test program runs on the test doubles: the headless services with a
// script and a record. A test reaches them through Platform() and Renderer().
const Backend scriptedBackend{"scripted", nullptr, [] { return std::unique_ptr<vok::Platform>(new ScriptedPlatform); },
                              [] { return std::unique_ptr<vok::Renderer>(new RecordingRenderer); }};

[[maybe_unused]] const bool installed = (SetBackendOverride(&scriptedBackend), true);

}  // namespace

}  // namespace vok::testing
