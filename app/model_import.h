#pragma once

#include <functional>
#include <string>

#include "geometry.h"

namespace morvane {

// How a model import ended. Unreadable: the file is not a model this build reads, or it
// fails a check. ImporterFailed: the reader itself failed on it (a crash, a limit on its
// memory or time), or could not be started. Stopped: a stop was asked for before the end.
enum class ImportResult { Read, Unreadable, ImporterFailed, Stopped };

// Reads a model file other than OBJ into `mesh`: every mesh of the scene, its polygons cut
// into fans, each placed by its node's transform; a scene without faces gives its points
// and lines instead. Each build compiles one reader: on Linux with the system's model
// import library where the build found it, run in a process of its own (the morvane-import
// program beside the running one) with limits on its memory and time; else one that reads
// nothing. `stop`, when given, is asked while the reader works: true ends it at once.
// `progress`, when given, follows the reader's reports. Unless Read, the mesh is unchanged
// and `reason` says why, as a short clause.
ImportResult ImportModel(Mesh& mesh, const std::string& path, std::string& reason,
                         const std::function<bool()>& stop = {}, LoadProgress* progress = nullptr);

// True for a path whose extension is .obj, in any case: those go to the OBJ reader.
bool IsObjPath(const std::string& path);

}  // namespace morvane
