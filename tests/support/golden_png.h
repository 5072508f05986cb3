#pragma once

#include <string>

#include "kestrum/surface.h"

namespace vok::testing {

// 8-bit RGBA PNG files for golden images. Both return false on any I/O or format error.
bool ReadPng(const std::string& path, Surface& image);
bool WritePng(const std::string& path, const Surface& image);

}  // namespace vok::testing
