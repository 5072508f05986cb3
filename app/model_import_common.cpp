/*
 * Compares a path's last four characters with .obj, letter by letter.
 */
#include "model_import.h"

#include <cctype>

namespace morvane {

bool IsObjPath(const std::string& path) {
    if (path.size() < 4) return false;
    const std::string tail = path.substr(path.size() - 4);
    // The casts keep bytes above 127 from reaching tolower as negative values.
    return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'o' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'b' &&
           std::tolower(static_cast<unsigned char>(tail[3])) == 'j';
}

}  // namespace morvane
