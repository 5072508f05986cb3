#include "model_import.h"

// This build reads OBJ files only.
bool ImportModel(Mesh&, const std::string&, std::string& reason) {
    reason = "only .obj files can be read in this build";
    return false;
}
