#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrum/surface.h"
#include "kestrum/types.h"

/// @file
/// PNG files from surfaces.

namespace vok {

/// The surface as an 8-bit RGBA PNG file, compressed with deflate's fixed codes (stored
/// blocks when that is smaller). Standard C++ only, so every build writes the same bytes.
/// Empty when the surface has no pixels or its pixel count does not match its size.
std::vector<uint8_t> EncodePng(const Surface& surface);

/// Writes EncodePng's bytes to `path`; Failed when there is nothing to encode or the file
/// cannot be written.
Status SavePng(const Surface& surface, const std::string& path);

/// The first of screenshot-0001.png, screenshot-0002.png, ... that does not exist yet in
/// `directory` (the working directory when empty).
std::string NextScreenshotPath(const std::string& directory);

}  // namespace vok
