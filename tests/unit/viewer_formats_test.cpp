// Model formats other than OBJ: the same small mesh, written here in each format, reads
// as the same triangles as its OBJ text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model_import.h"
#include "obj_loader.h"

namespace morvane {
namespace {

// A tetrahedron with coordinates that are exact in binary and in decimal text.
const float kPoints[4][3] = {{0.5f, -1.25f, 2.0f}, {3.0f, 0.0f, -0.75f}, {-2.5f, 1.5f, 0.25f}, {0.0f, 4.0f, 1.0f}};
// Indices count from 0. The order of faces and of corners within a face matters, because the
// formats are compared corner by corner in sequence.
const int kFaces[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};

// Binary mode keeps newlines and raw floats byte for byte. The stream closes on return, so the
// file is complete before a loader opens it. Paths are relative to the working directory, and an
// older file of that name is overwritten.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Callers name T explicitly, since its size decides how many bytes go into the file and must match
// the field the format declares.
template <typename T>
void Put(std::string& bytes, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));  // little-endian machines only, as the tests run
    bytes.append(raw, sizeof(T));
}

// OBJ counts vertices from 1, hence the + 1: face {0, 1, 2} becomes "f 1 2 3".
std::string Obj() {
    std::ostringstream text;
    for (const auto& p : kPoints) text << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    for (const auto& f : kFaces) text << "f " << f[0] + 1 << " " << f[1] + 1 << " " << f[2] + 1 << "\n";
    return text.str();
}

// STL has no shared vertex list, so each facet writes out its three points in full.
std::string StlAscii() {
    std::ostringstream text;
    text << "solid tetra\n";
    for (const auto& f : kFaces) {
        text << " facet normal 0 0 0\n  outer loop\n";
        for (int c : f) text << "   vertex " << kPoints[c][0] << " " << kPoints[c][1] << " " << kPoints[c][2] << "\n";
        text << "  endloop\n endfacet\n";
    }
    text << "endsolid tetra\n";
    return text.str();
}

// An 80-byte header and a 4-byte facet count come first, then 50 bytes per facet: twelve floats
// and a 16-bit field. Four facets make 284 bytes. The header is blank, so it does not begin with
// "solid", the word that opens an ASCII STL.
std::string StlBinary() {
    std::string bytes(80, ' ');
    Put<uint32_t>(bytes, 4);
    for (const auto& f : kFaces) {
        for (int n = 0; n < 3; ++n) Put<float>(bytes, 0.0f);
        for (int c : f)
            for (float v : kPoints[c]) Put<float>(bytes, v);
        // These two bytes end each facet record; without them every later facet would be read from
        // the wrong offset.
        Put<uint16_t>(bytes, 0);
    }
    return bytes;
}

// The header always goes into bytes. A binary body is appended there too, while an ASCII body
// collects in text and is joined on at the end. Vertices must come before faces, as the header
// declares them.
std::string Ply(bool binary) {
    std::string bytes = std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") +
                        " 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                        "element face 4\nproperty list uchar int vertex_indices\nend_header\n";
    std::ostringstream text;
    for (const auto& p : kPoints) {
        if (binary)
            for (float v : p) Put<float>(bytes, v);
        else
            text << p[0] << " " << p[1] << " " << p[2] << "\n";
    }
    for (const auto& f : kFaces) {
        if (binary) {
            // The widths follow the header's "list uchar int": one byte for the corner count, then
            // four bytes per index.
            Put<uint8_t>(bytes, 3);
            for (int c : f) Put<int32_t>(bytes, c);
        } else {
            text << "3 " << f[0] << " " << f[1] << " " << f[2] << "\n";
        }
    }
    return bytes + text.str();
}

// Each three bytes become four digits of six bits, and missing bytes at the end become '='. The
// single byte "M" (77) gives a group of 0x4D0000, whose top two digits are 19 and 16, so the
// result is "TQ==".
std::string Base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t n = 0; n < bytes.size(); n += 3) {
        // The cast to uint8_t comes first because char may be signed: a later byte above 127 would
        // otherwise sign-extend over the bits of the bytes before it.
        uint32_t group = uint32_t(uint8_t(bytes[n])) << 16;
        if (n + 1 < bytes.size()) group |= uint32_t(uint8_t(bytes[n + 1])) << 8;
        if (n + 2 < bytes.size()) group |= uint32_t(uint8_t(bytes[n + 2]));
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        out += n + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        out += n + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return out;
}

// glTF 2.0 with the buffer in a data URI; the mesh sits under a node moved by (1, 2, 3),
// and the points are written less that move, so the node's transform must be applied.
std::string Gltf() {
    // The buffer holds 48 bytes of points and then 24 bytes of indices. Point 0 is stored as
    // (-0.5, -3.25, -1); adding the node's move gives back exactly (0.5, -1.25, 2), as these
    // values are exact in binary.
    std::string buffer;
    for (const auto& p : kPoints) {
        Put<float>(buffer, p[0] - 1.0f);
        Put<float>(buffer, p[1] - 2.0f);
        Put<float>(buffer, p[2] - 3.0f);
    }
    for (const auto& f : kFaces)
        for (int c : f) Put<uint16_t>(buffer, uint16_t(c));
    std::ostringstream json;
    // The view lengths, the offset, the counts and the min and max are written by hand for the
    // current kPoints and kFaces, less the move. A change to either table must be carried over
    // here.
    json << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
         << R"("nodes":[{"mesh":0,"translation":[1,2,3]}],)"
         << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"mode":4}]}],)"
         << R"("buffers":[{"byteLength":)" << buffer.size()
         << R"(,"uri":"data:application/octet-stream;base64,)" << Base64(buffer) << R"("}],)"
         << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},)"
         << R"({"buffer":0,"byteOffset":48,"byteLength":24}],)"
         << R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3",)"
         << R"("min":[-3.5,-3.25,-3.75],"max":[2.0,2.0,-1.0]},)"
         << R"({"bufferView":1,"componentType":5123,"count":12,"type":"SCALAR"}]})";
    return json.str();
}

// Flattens the triangles in their stored order, leaving out w and colour, so that two meshes can
// be compared as plain vectors.
std::vector<float> Corners(const Mesh& mesh) {
    std::vector<float> corners;
    for (const Tri& tri : mesh.tris)
        for (const Vec3& p : tri.points) corners.insert(corners.end(), {p.x, p.y, p.z});
    return corners;
}

TEST(ViewerFormats, EachFormatGivesTheTrianglesOfTheSameObj) {
    Write("tetra.obj", Obj());
    Mesh reference;
    // All the comparisons below rest on this mesh, so the test stops if it cannot be read.
    ASSERT_EQ(LoadObjFile(reference, "tetra.obj", 1, kParallelBytes), ObjRead::OneThread);
    ASSERT_EQ(reference.tris.size(), 4u);
    const struct {
        const char* file;
        std::string bytes;
    } fixtures[] = {
        {"tetra_ascii.stl", StlAscii()}, {"tetra_binary.stl", StlBinary()}, {"tetra_ascii.ply", Ply(false)},
        {"tetra_binary.ply", Ply(true)}, {"tetra.gltf", Gltf()},
    };
    for (const auto& fixture : fixtures) {
        Write(fixture.file, fixture.bytes);
        Mesh mesh;
        std::string reason;
        LoadProgress progress;
        ASSERT_EQ(ImportModel(mesh, fixture.file, reason, {}, &progress), ImportResult::Read)
            << fixture.file << ": " << reason;
        // Compares floats exactly, which works because the coordinates survive both decimal text
        // and the node's move unchanged.
        EXPECT_EQ(Corners(mesh), Corners(reference)) << fixture.file;
        // The library's read of the file is reported done.
        EXPECT_GE(progress.fraction.load(), 0.9f) << fixture.file;
        EXPECT_LE(progress.fraction.load(), 1.0f) << fixture.file;
        // Without colours of their own, faces are white: the shade stays as it is.
        for (const Tri& tri : mesh.tris) EXPECT_EQ(tri.colour, vok::Rgba(255, 255, 255)) << fixture.file;
    }
}

// Vertex colours (their mean over a face) and material colours reach the faces.
TEST(ViewerFormats, FacesCarryTheirVertexAndMaterialColours) {
    // The first face joins red, green and blue corners, so each channel averages 255 / 3 = 85. The
    // second joins green, white and blue: red is 255 / 3 = 85, green and blue are 510 / 3 = 170.
    const std::string plyColours =
        "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 2\n"
        "property list uchar int vertex_indices\nend_header\n"
        "0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n1 1 0 255 255 255\n3 0 1 2\n3 1 3 2\n";
    std::string gltf = Gltf();
    const std::string primitive = R"("mode":4})";
    // The search cannot hit the embedded data, since Base64 has neither quotes nor colons.
    gltf.replace(gltf.find(primitive), primitive.size(), R"("mode":4,"material":0})");
    // The last brace closes the root object, so the materials become one more member of the root.
    gltf.insert(gltf.rfind('}'), R"(,"materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0,1]}}])");
    const struct {
        const char* file;
        std::string bytes;
        std::vector<vok::Rgba> faces;
    } fixtures[] = {
        {"colours.ply", plyColours, {vok::Rgba(85, 85, 85), vok::Rgba(85, 170, 170)}},
        {"material.gltf", gltf, std::vector<vok::Rgba>(4, vok::Rgba(255, 128, 0))},
    };
    for (const auto& fixture : fixtures) {
        Write(fixture.file, fixture.bytes);
        Mesh mesh;
        std::string reason;
        ASSERT_EQ(ImportModel(mesh, fixture.file, reason), ImportResult::Read) << fixture.file << ": " << reason;
        std::vector<vok::Rgba> faces;
        for (const Tri& tri : mesh.tris) faces.push_back(tri.colour);
        // Comparing whole vectors also catches a wrong number of faces.
        EXPECT_EQ(faces, fixture.faces) << fixture.file;
    }
}

// A scene without faces gives its points (a PLY of vertices alone) or lines (glTF lines,
// placed by their node as faces are).
TEST(ViewerFormats, AFacelessSceneGivesItsPointsAndLines) {
    const std::string cloud = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                              "property float z\nend_header\n1 2 3\n4 5 6\n-1 0 2\n";
    std::string lines = Gltf();
    // Replaces exactly the eight characters of "mode":4 and leaves the brace after them. The
    // twelve indices are then read in pairs: (0,1), (2,0), (3,1), (1,3), (2,2), (3,0). That gives
    // five lines, with both directions between 1 and 3 kept, and one point.
    lines.replace(lines.find(R"("mode":4)"), 8, R"("mode":1)");
    const struct {
        const char* file;
        std::string bytes;
        std::size_t points, lines;
        float firstX;
    } fixtures[] = {
        {"cloud.ply", cloud, 3, 0, 1.0f},
        // The index pairs of the tetrahedron's faces; (2, 2) has its ends in one place.
        {"lines.gltf", lines, 1, 5, 0.5f},
    };
    for (const auto& fixture : fixtures) {
        Write(fixture.file, fixture.bytes);
        Mesh mesh;
        std::string reason;
        ASSERT_EQ(ImportModel(mesh, fixture.file, reason), ImportResult::Read) << fixture.file << ": " << reason;
        EXPECT_TRUE(mesh.tris.empty()) << fixture.file;
        EXPECT_EQ(mesh.points.size(), fixture.points) << fixture.file;
        EXPECT_EQ(mesh.lines.size(), fixture.lines) << fixture.file;
        // The size checks above do not stop the test, so an empty list must not be indexed here.
        // The fallback of 0 matches neither expected value. For the lines, 0.5 is the stored -0.5
        // plus the node's move of 1.
        const float x = fixture.lines == 0 ? (mesh.points.empty() ? 0.0f : mesh.points[0].x)
                                           : (mesh.lines.empty() ? 0.0f : mesh.lines[0].ends[0].x);
        EXPECT_EQ(x, fixture.firstX) << fixture.file;
    }
}

TEST(ViewerFormats, AnUnreadableFileLeavesTheMeshAndSaysWhyInOneLine) {
    // The header promises three vertices but declares no properties for them, and only one line of
    // data follows. The other name, missing.glb, is never written, so it must not exist in the
    // working directory.
    Write("broken.ply", "ply\nformat ascii 1.0\nelement vertex 3\nend_header\n1 2\n");
    Mesh mesh;
    std::string reason;
    for (const char* file : {"broken.ply", "missing.glb"}) {
        EXPECT_EQ(ImportModel(mesh, file, reason), ImportResult::Unreadable) << file;
        EXPECT_TRUE(mesh.tris.empty()) << file;
        EXPECT_FALSE(reason.empty()) << file;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    }
}

}  // namespace
}  // namespace morvane
