/*
 * Forwards device calls to rendererInstance and keeps the device's open mark in step. Opening sets
 * the mark last, after the viewport, so a failed open leaves it untouched; closing clears it
 * before the device goes away.
 */
#include "decal_registry.h"
#include "kestrum/services.h"

namespace vok {

Status OpenRendererDevice(std::vector<NativeWindow> windows, bool fullScreen, bool syncToDisplay,
                          const Int2& viewOrigin, const Int2& viewExtent) {
    if (!rendererInstance) return Status::Failed;
    if (rendererInstance->OpenDevice(std::move(windows), fullScreen, syncToDisplay) != Status::Succeeded)
        return Status::Failed;
    rendererInstance->SetViewport(viewOrigin, viewExtent);
    MarkRendererDeviceOpen();
    return Status::Succeeded;
}

void CloseRendererDevice() {
    MarkRendererDeviceClosed();
    if (rendererInstance) rendererInstance->CloseDevice();
}

void SetRendererSync(bool syncToDisplay) {
    // Without a renderer the setting is dropped, not remembered.
    if (rendererInstance) rendererInstance->SetSyncToDisplay(syncToDisplay);
}

}  // namespace vok
