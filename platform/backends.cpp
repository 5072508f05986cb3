/*
 * Picks a backend and builds the image loader, platform and renderer the engine runs on. An
 * override wins over KESTRUM_PLATFORM, which wins over the first backend that reports itself
 * available. A failed choice is reported here and comes back as null, which leaves the engine
 * without platform and renderer. The override counts only if stored before SetUpServices runs.
 */
#include <atomic>
#include <cstdlib>

#include "backend_table.h"
#include "kestrum/errors.h"
#include "kestrum/kestrum.h"

namespace vok {

namespace {

// Holds just the pointer, so the Backend must outlive its use here.
std::atomic<const Backend*> backendOverride{nullptr};

std::string BackendNames() {
    std::string names;
    for (const Backend& backend : BuiltBackends()) names += (names.empty() ? "" : ", ") + backend.name;
    return names;
}

const Backend* NamedBackend(const std::string& name) {
    for (const Backend& backend : BuiltBackends())
        if (backend.name == name) return &backend;
    ReportError(ErrorCode::UnknownBackend,
                "KESTRUM_PLATFORM=" + name + " names no backend of this build; it has: " + BackendNames());
    return nullptr;
}

const Backend* FirstAvailableBackend() {
    // The order of BuiltBackends is the order of preference; a null isAvailable is passed over.
    for (const Backend& backend : BuiltBackends())
        if (backend.isAvailable != nullptr && backend.isAvailable()) return &backend;
    std::string servers;
    for (const Backend& backend : BuiltBackends())
        if (backend.name == "wayland") servers += "WAYLAND_DISPLAY for Wayland, ";
        else if (backend.name == "x11") servers += "DISPLAY for X11, ";
    ReportError(ErrorCode::NoDisplay, "no display found: set " + servers +
                                          "or run without a window with KESTRUM_PLATFORM=headless");
    return nullptr;
}

}  // namespace

const Backend* ChooseBackend() {
    if (const Backend* chosen = backendOverride.load()) return chosen;
    const char* named = std::getenv("KESTRUM_PLATFORM");
    // A set but empty variable counts as unset. A name that matches nothing fails, with no
    // fallback to the available backends.
    if (named != nullptr && *named != '\0') return NamedBackend(named);
    return FirstAvailableBackend();
}

void SetBackendOverride(const Backend* backend) { backendOverride.store(backend); }

void Kestrum::SetUpServices() {
    imageLoaderInstance = MakeImageLoader();
    // The old pair goes before the new one is made, and stays null if no backend is found.
    platformInstance.reset();
    rendererInstance.reset();
    engineForPlatform = this;
    // Without a backend Run fails; the reason has been reported.
    const Backend* backend = ChooseBackend();
    if (backend == nullptr) return;
    platformInstance = backend->makePlatform();
    rendererInstance = backend->makeRenderer();
}

}  // namespace vok
