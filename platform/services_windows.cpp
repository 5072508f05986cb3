#include "kestrum/kestrum.h"
#include "platform_windows.h"

namespace vok {

// The services of the Windows build.
void Kestrum::SetUpServices() {
    platformInstance = std::make_unique<Platform_Windows>();
    engineForPlatform = this;
}

}  // namespace vok
