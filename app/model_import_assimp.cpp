/*
 * Reads a model file through Assimp in the calling process and flattens its scene graph into
 * triangles. ImportModel loads the file, AddNode walks down from the root carrying the accumulated
 * transform, and the result is appended to the mesh.
 */
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <vector>

#include "model_import.h"

namespace {

// The triangles of `node` and its children, each mesh placed by the product of the
// transforms from the root down to its node.
void AddNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, std::vector<Tri>& tris) {
    // The node's own transform acts on a vertex first, its parents' after: an origin vertex moved
    // by 1 under a root that scales by 2 lands at 2.
    const aiMatrix4x4 placed = parent * node.mTransformation;
    for (unsigned m = 0; m < node.mNumMeshes; ++m) {
        const aiMesh& part = *scene.mMeshes[node.mMeshes[m]];
        for (unsigned f = 0; f < part.mNumFaces; ++f) {
            const aiFace& face = part.mFaces[f];
            if (face.mNumIndices != 3) continue;  // points and lines
            Tri tri;
            for (int c = 0; c < 3; ++c) {
                const aiVector3D p = placed * part.mVertices[face.mIndices[c]];
                tri.points[c] = Vec3{p.x, p.y, p.z, 1.0f};
            }
            tris.push_back(tri);
        }
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c) AddNode(scene, *node.mChildren[c], placed, tris);
}

}  // namespace

bool ImportModel(Mesh& mesh, const std::string& path, std::string& reason) {
    // Owns the scene ReadFile returns, so it must outlive the walk below.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    if (scene == nullptr || scene->mRootNode == nullptr) {
        std::string why = importer.GetErrorString();
        for (char& c : why)
            if (c == '\n' || c == '\r') c = ' ';
        reason = why.empty() ? "not a model file this build can read" : why;
        return false;
    }
    // Filled apart, so the mesh changes only after the whole walk.
    std::vector<Tri> tris;
    AddNode(*scene, *scene->mRootNode, aiMatrix4x4(), tris);
    mesh.tris.insert(mesh.tris.end(), tris.begin(), tris.end());
    return true;
}
