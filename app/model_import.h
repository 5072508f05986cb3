#pragma once

#include <string>

#include "geometry.h"

// Reads a model file other than OBJ into `mesh`: every mesh of the scene, triangulated,
// each placed by its node's transform. Each build compiles one reader: with the system's
// model import library where the build found it, else one that reads nothing. On false
// the mesh is unchanged and `reason` says why, as a short clause.
bool ImportModel(Mesh& mesh, const std::string& path, std::string& reason);

// True for a path whose extension is .obj, in any case: those go to the OBJ reader.
bool IsObjPath(const std::string& path);
