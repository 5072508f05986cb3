#pragma once

#include <string>

namespace vok::testing {

// A committed file of the source tree, by its path from the tree's root. Tests run in
// scratch folders of their own, so they never find such files by a relative path.
inline std::string SourcePath(const std::string& relative) { return std::string(KESTRUM_SOURCE_DIR) + "/" + relative; }

}  // namespace vok::testing
