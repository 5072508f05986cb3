#include "kestrum/kestrum.h"

namespace vok {

// The services of the native Linux build.
void Kestrum::SetUpServices() {
    engineForPlatform = this;
}

}  // namespace vok
