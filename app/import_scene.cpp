#include "import_scene.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "import_message.h"

namespace morvane {

namespace {

// The library checks the scene it built; its own triangulation is left out, since it
// trusts what it is given and aborts or crashes on scenes that pass that check (a mesh cut
// short): polygons are cut into fans here instead.
constexpr unsigned kSteps = aiProcess_ValidateDataStructure;
constexpr uint64_t kMaxNodeVisits = uint64_t(1) << 24;
constexpr std::size_t kBatchTriangles = 4096;

// The triangles of one mesh, a fan of n - 2 for each face of n >= 3 corners (points and
// lines give none); -1 when a face names a vertex the mesh does not have or the mesh lacks
// its arrays.
int64_t CheckedTriangleCount(const aiMesh* mesh) {
    if (mesh == nullptr) return -1;
    if (mesh->mNumFaces == 0) return 0;
    if (mesh->mFaces == nullptr || mesh->mVertices == nullptr) return -1;
    int64_t triangles = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices < 3) continue;
        if (face.mIndices == nullptr) return -1;
        for (unsigned c = 0; c < face.mNumIndices; ++c)
            if (face.mIndices[c] >= mesh->mNumVertices) return -1;
        triangles += face.mNumIndices - 2;
    }
    return triangles;
}

// A colour channel of 0 to 1 as a byte, rounded; NaN is 0.
uint8_t Channel(float value) {
    if (!(value > 0.0f)) return 0;
    return value >= 1.0f ? 255 : uint8_t(value * 255.0f + 0.5f);
}

// The diffuse colour of each material of the scene, white where it has none: the
// library's default material, which it gives models without any, is white too, so that
// such models look as they do without colours.
std::vector<aiColor4D> MaterialColours(const aiScene& scene) {
    std::vector<aiColor4D> colours(scene.mNumMaterials, aiColor4D(1.0f, 1.0f, 1.0f, 1.0f));
    if (scene.mMaterials == nullptr) return colours;
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        const aiMaterial* material = scene.mMaterials[m];
        if (material == nullptr) continue;
        aiString name;
        if (material->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0)
            continue;
        aiColor4D diffuse;
        if (material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS) colours[m] = diffuse;
    }
    return colours;
}

// The colour of one fan triangle: its material's, tinted by the mean of its corners'
// colours when the mesh has them.
void AppendColour(const aiMesh& part, const std::vector<aiColor4D>& materials, const unsigned (&corners)[3],
                  std::vector<uint8_t>& out) {
    aiColor4D colour(1.0f, 1.0f, 1.0f, 1.0f);
    if (part.mMaterialIndex < materials.size()) colour = materials[part.mMaterialIndex];
    if (part.mColors[0] != nullptr) {
        aiColor4D mean(0.0f, 0.0f, 0.0f, 0.0f);
        for (unsigned c : corners) mean = mean + part.mColors[0][c];
        colour = aiColor4D(colour.r * mean.r / 3.0f, colour.g * mean.g / 3.0f, colour.b * mean.b / 3.0f, 1.0f);
    }
    out.insert(out.end(), {Channel(colour.r), Channel(colour.g), Channel(colour.b), 255});
}

// The library's progress, of which the reading of the file is the first half, as the first
// nine tenths of the import's.
class ReadProgress : public Assimp::ProgressHandler {
public:
    explicit ReadProgress(std::function<void(float)> report) : report(std::move(report)) {}
    bool Update(float percentage) override {
        if (percentage >= 0.0f) report(0.9f * std::min(1.0f, 2.0f * percentage));
        return true;
    }

private:
    std::function<void(float)> report;
};

// Hands the library's progress to `read`, when it asks for it; the importer owns the handler.
void ReportProgress(Assimp::Importer& importer, const SceneRead& read) {
    if (read.progress) importer.SetProgressHandler(new ReadProgress(read.progress));
}

// The points and lines of one mesh (faces of one or two corners, or, in a mesh without
// faces, its vertices), one record each; -1 when such a face names a vertex the mesh does
// not have.
int64_t CheckedStrokeCount(const aiMesh* mesh) {
    if (mesh == nullptr) return 0;
    if (mesh->mNumFaces == 0) return mesh->mVertices == nullptr ? 0 : int64_t(mesh->mNumVertices);
    int64_t strokes = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices == 0 || face.mNumIndices > 2) continue;
        if (face.mIndices == nullptr) return -1;
        for (unsigned c = 0; c < face.mNumIndices; ++c)
            if (face.mIndices[c] >= mesh->mNumVertices) return -1;
        ++strokes;
    }
    return strokes;
}

struct Placed {
    const aiNode* node;
    aiMatrix4x4 transform;
};

// Every node of the graph with the product of the transforms from the root down to it,
// depth first, without recursion: a scene may nest nodes many thousands deep. False, with
// `reason`, for a missing node, a mesh number out of range, or too many visits.
bool WalkNodes(const aiScene& scene, std::string& reason, const std::function<bool(const Placed&)>& visit) {
    std::vector<Placed> pending{{scene.mRootNode, aiMatrix4x4()}};
    uint64_t visits = 0;
    while (!pending.empty()) {
        const Placed at = pending.back();
        pending.pop_back();
        if (at.node == nullptr || (at.node->mNumChildren > 0 && at.node->mChildren == nullptr) ||
            (at.node->mNumMeshes > 0 && at.node->mMeshes == nullptr)) {
            reason = "a node of its scene is missing";
            return false;
        }
        if (++visits > kMaxNodeVisits) {
            reason = "its scene places more than " + std::to_string(kMaxNodeVisits) + " nodes";
            return false;
        }
        const aiMatrix4x4 placed = at.transform * at.node->mTransformation;
        for (unsigned m = 0; m < at.node->mNumMeshes; ++m)
            if (at.node->mMeshes[m] >= scene.mNumMeshes) {
                reason = "a node of its scene names a mesh it does not have";
                return false;
            }
        if (!visit(Placed{at.node, placed})) return false;
        for (unsigned c = at.node->mNumChildren; c-- > 0;) pending.push_back(Placed{at.node->mChildren[c], placed});
    }
    return true;
}

// The scene checked whole, then its triangles handed to the sink.
bool HandOver(const aiScene& scene, const SceneRead& read, std::string& reason) {
    if (scene.mRootNode == nullptr || (scene.mNumMeshes > 0 && scene.mMeshes == nullptr)) {
        reason = "its scene is empty or broken";
        return false;
    }
    std::vector<int64_t> meshTriangles(scene.mNumMeshes);
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        meshTriangles[m] = CheckedTriangleCount(scene.mMeshes[m]);
        if (meshTriangles[m] < 0) {
            reason = "a mesh of its scene names a vertex it does not have";
            return false;
        }
    }
    uint64_t total = 0;
    const bool counted = WalkNodes(scene, reason, [&](const Placed& at) {
        for (unsigned m = 0; m < at.node->mNumMeshes; ++m) total += uint64_t(meshTriangles[at.node->mMeshes[m]]);
        if (total <= read.maxTriangles) return true;
        reason = "it places more than " + std::to_string(read.maxTriangles) + " triangles, more than the viewer draws";
        return false;
    });
    if (!counted) return false;
    // A scene without faces gives its points and lines instead, if it has any.
    const bool strokes = total == 0;
    if (strokes) {
        std::vector<int64_t> meshStrokes(scene.mNumMeshes);
        for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
            meshStrokes[m] = CheckedStrokeCount(scene.mMeshes[m]);
            if (meshStrokes[m] < 0) {
                reason = "a mesh of its scene names a vertex it does not have";
                return false;
            }
        }
        const bool countedStrokes = WalkNodes(scene, reason, [&](const Placed& at) {
            for (unsigned m = 0; m < at.node->mNumMeshes; ++m) total += uint64_t(meshStrokes[at.node->mMeshes[m]]);
            if (total <= read.maxTriangles) return true;
            reason = "it places more than " + std::to_string(read.maxTriangles) + " points and lines, more than the viewer draws";
            return false;
        });
        if (!countedStrokes) return false;
    }
    if (read.begin) read.begin(total, strokes);
    const std::vector<aiColor4D> materials = MaterialColours(scene);
    std::vector<uint8_t> batch;
    batch.reserve(kBatchTriangles * kImportTriangleBytes);
    bool written = true;
    uint64_t handed = 0;
    // A full batch goes to the sink; false once the sink refused one.
    const auto handBatch = [&] {
        if (batch.size() < kBatchTriangles * kImportTriangleBytes) return true;
        const bool taken = read.sink(batch.data(), kBatchTriangles);
        batch.clear();
        handed += kBatchTriangles;
        if (read.progress) read.progress(0.9f + 0.1f * float(double(handed) / double(total)));
        return taken;
    };
    const bool walked = WalkNodes(scene, reason, [&](const Placed& at) {
        for (unsigned m = 0; m < at.node->mNumMeshes && written; ++m) {
            const aiMesh& part = *scene.mMeshes[at.node->mMeshes[m]];
            // A mesh of vertices alone: each is a point.
            const bool cloud = strokes && part.mNumFaces == 0 && part.mVertices != nullptr;
            for (unsigned v = 0; cloud && v < part.mNumVertices && written; ++v) {
                const aiVector3D p = at.transform * part.mVertices[v];
                for (int c = 0; c < 3; ++c) {
                    const float xyz[3] = {float(p.x), float(p.y), float(p.z)};
                    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(xyz);
                    batch.insert(batch.end(), bytes, bytes + sizeof xyz);
                }
                const unsigned corners[3] = {v, v, v};
                AppendColour(part, materials, corners, batch);
                written = handBatch();
            }
            for (unsigned f = 0; f < part.mNumFaces && written; ++f) {
                const aiFace& face = part.mFaces[f];
                const unsigned n = face.mNumIndices;
                // A point is the record (a, a, a), a line (a, b, b); a face of n corners a
                // fan of n - 2 triangles.
                const unsigned records = strokes ? (n == 1 || n == 2 ? 1 : 0) : (n >= 3 ? n - 2 : 0);
                for (unsigned k = 1; k <= records && written; ++k) {
                    const unsigned corners[3] = {face.mIndices[0], strokes ? face.mIndices[n - 1] : face.mIndices[k],
                                                 face.mIndices[strokes ? n - 1 : k + 1]};
                    for (unsigned c : corners) {
                        const aiVector3D p = at.transform * part.mVertices[c];
                        const float xyz[3] = {float(p.x), float(p.y), float(p.z)};
                        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(xyz);
                        batch.insert(batch.end(), bytes, bytes + sizeof xyz);
                    }
                    AppendColour(part, materials, corners, batch);
                    written = handBatch();
                }
            }
        }
        return written;
    });
    if (walked && written && !batch.empty()) written = read.sink(batch.data(), batch.size() / kImportTriangleBytes);
    if (walked && !written) reason = "its triangles could not be handed over";
    return walked && written;
}

std::string LibraryError(const Assimp::Importer& importer) {
    std::string why = importer.GetErrorString();
    for (char& c : why)
        if (c == '\n' || c == '\r') c = ' ';
    return why.empty() ? "not a model file this build can read" : why;
}

// `readScene(importer, steps)` reads the scene with those steps. The library's check refuses
// a whole scene for parts the viewer never reads (a light without its node, an empty mesh
// beside full ones): such a scene is read again without it, and the checks here, which
// cover everything the viewer takes from a scene, decide.
bool Read(const std::function<const aiScene*(Assimp::Importer&, unsigned)>& readScene, const SceneRead& read,
          std::string& reason) {
    std::string refusal;
    {
        Assimp::Importer importer;
        ReportProgress(importer, read);
        if (const aiScene* scene = readScene(importer, kSteps)) return HandOver(*scene, read, reason);
        refusal = LibraryError(importer);
    }
    if (refusal.rfind("Validation failed", 0) != 0) {
        reason = refusal;
        return false;
    }
    Assimp::Importer importer;
    ReportProgress(importer, read);
    const aiScene* scene = readScene(importer, 0);
    if (scene == nullptr) {
        reason = LibraryError(importer);
        return false;
    }
    if (HandOver(*scene, read, reason)) return true;
    // The library's words name the very array and index at fault.
    reason = refusal;
    return false;
}

}  // namespace

bool ReadSceneFile(const std::string& path, const SceneRead& read, std::string& reason) {
    return Read([&](Assimp::Importer& importer, unsigned steps) { return importer.ReadFile(path, steps); }, read,
                reason);
}

bool ReadSceneMemory(const void* data, std::size_t size, const char* hint, const SceneRead& read,
                     std::string& reason) {
    return Read(
        [&](Assimp::Importer& importer, unsigned steps) {
            return importer.ReadFileFromMemory(data, size, steps, hint);
        },
        read, reason);
}

bool IsOutOfMemoryReason(const std::string& reason) { return reason.find("bad_alloc") != std::string::npos; }

}  // namespace morvane
