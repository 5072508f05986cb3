#pragma once

#include <memory>

#include "kestrum/backend.h"

namespace vok {

// This OS's image loader, which every backend of the build shares.
std::unique_ptr<ImageLoader> MakeImageLoader();

}  // namespace vok
