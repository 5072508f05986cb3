#pragma once

#include "recording_renderer.h"
#include "scripted_platform.h"

namespace vok::testing {

// The doubles that the most recently constructed engine uses.
inline ScriptedPlatform& Platform() { return static_cast<ScriptedPlatform&>(*platformInstance); }
inline RecordingRenderer& Renderer() { return static_cast<RecordingRenderer&>(*rendererInstance); }

}  // namespace vok::testing
