#include "model_import.h"

namespace morvane {

// This build reads OBJ files only.
ImportResult ImportModel(Mesh&, const std::string&, std::string& reason, const std::function<bool()>&, LoadProgress*) {
    reason = "only .obj files can be read in this build";
    return ImportResult::Unreadable;
}

}  // namespace morvane
