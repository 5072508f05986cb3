#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kestrum/services.h"

/// @file
/// The backends: which window system (or none) the engine runs on, and how it is chosen.

namespace vok {

/// One way to run the engine: a window system, or none, with the renderer that draws
/// into it. The engine's SetUpServices picks one per engine it constructs.
struct Backend {
    /// The name KESTRUM_PLATFORM gives: "x11", "wayland", "win32", "web", "headless", ...
    std::string name;
    /// True when the backend can run here without being named, because its display server
    /// is announced (DISPLAY, WAYLAND_DISPLAY) or always present. Null: only by name.
    bool (*isAvailable)() = nullptr;
    std::unique_ptr<Platform> (*makePlatform)() = nullptr;  ///< Makes its platform.
    std::unique_ptr<Renderer> (*makeRenderer)() = nullptr;  ///< Makes the renderer that draws into it.
};

/// The backends built into this library, in the order an unset KESTRUM_PLATFORM tries them.
const std::vector<Backend>& BuiltBackends();

/// The backend without a window or display server, in every build: frames run back to back,
/// the title and the presented textures are kept in memory.
const Backend& HeadlessBackend();

/// The backend that SetUpServices takes: the override when one is set; else the one that
/// KESTRUM_PLATFORM names; else the first available one. Null, after reporting the reason
/// (UnknownBackend or NoDisplay), when there is none; Run then fails.
const Backend* ChooseBackend();

/// Makes the engines constructed afterwards use `backend`, whatever the environment says:
/// for tools and test programs that bring their own services. Null restores the choice.
/// The backend must outlive those engines.
void SetBackendOverride(const Backend* backend);

}  // namespace vok
