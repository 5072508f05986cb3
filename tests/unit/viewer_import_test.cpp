// Models read through the model importer process: hostile files (a missing node, indices
// out of range, files cut short, scenes nested deep, claims of billions of vertices, pipes
// that never deliver) end with the triangles, one line saying why there are none, or a
// stop, never with a crash of the reader's caller; the importer's answer is taken only
// whole and well formed; and the viewer program fails a run of set frames when the
// importer failed, in one line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "import_message.h"
#include "model_import.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::string viewerPath;

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

template <typename T>
void Put(std::string& bytes, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));  // little-endian machines only, as the tests run
    bytes.append(raw, sizeof(T));
}

// A unit cube of eight corners and six quads, as binary PLY.
std::string BinaryPlyCube() {
    std::string bytes =
        "ply\nformat binary_little_endian 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
        "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n";
    for (int corner = 0; corner < 8; ++corner)
        for (int axis = 2; axis >= 0; --axis) Put<float>(bytes, float((corner >> axis) & 1));
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& quad : quads) {
        Put<uint8_t>(bytes, 4);
        for (int corner : quad) Put<int32_t>(bytes, corner);
    }
    return bytes;
}

std::string Base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t n = 0; n < bytes.size(); n += 3) {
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

// A glTF scene of one triangle whose nodes are `nodes` (JSON objects, the last holding
// the mesh).
std::string GltfOneTriangle(const std::string& nodes) {
    std::string buffer;
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) Put<float>(buffer, v);
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)" + nodes +
           R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":4}]}],)"
           R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)" +
           Base64(buffer) + R"("}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
           R"("min":[0,0,0],"max":[1,1,0]}]})";
}

// Each node the parent of the next, `depth` deep.
std::string NestedNodes(int depth) {
    std::string nodes;
    for (int n = 0; n + 1 < depth; ++n) nodes += R"({"children":[)" + std::to_string(n + 1) + "]},";
    return nodes + R"({"mesh":0})";
}

// Each node holds the next twice: 2^levels instances of the triangle.
std::string DoublingNodes(int levels) {
    std::string nodes;
    for (int n = 0; n < levels; ++n)
        nodes += R"({"children":[)" + std::to_string(n + 1) + "," + std::to_string(n + 1) + "]},";
    return nodes + R"({"mesh":0})";
}

const std::string kPlyHeader =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n";

// Claims meet the importer's memory limit, or its time limit first on a busy machine.
const char* const kLimitMet = "the model importer";

struct HostileModel {
    const char* name;
    const char* file;
    std::function<std::string()> bytes;
    ImportResult result;
    // Read: the triangles; otherwise words the reason holds.
    std::size_t triangles;
    const char* reasonHolds;
};

void PrintTo(const HostileModel& model, std::ostream* out) { *out << model.name; }

const HostileModel kHostileModels[] = {
    // Groups of triangles with blank lines between them: the library's scene has a null node.
    {"RawGroupsMakeANullNode", "groups.raw",
     [] { return "first\n0.5 0.5 0.5 0 0 0 0 1 0 1 0 0\n\n\nsecond\n0 1 0 0 3 0 0 4 0 1 3 0\n"; },
     ImportResult::Unreadable, 0, "nullptr"},
    {"PlyFaceIndexOutOfRange", "index.ply", [] { return kPlyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2000000000\n"; },
     ImportResult::Unreadable, 0, "out of range"},
    {"BinaryPlyWithAChangedIndex", "changed.ply",
     [] {
         std::string cube = BinaryPlyCube();
         cube[cube.size() - 2] = '\x7f';  // the high byte of the last face's last index
         return cube;
     },
     ImportResult::Unreadable, 0, "out of range"},
    {"BinaryPlyCutInItsFaces", "cut.ply", [] { return BinaryPlyCube().substr(0, 274); }, ImportResult::Unreadable, 0,
     "out of range"},
    // Once an abort in the library's triangulation: a mesh with faces declared and none read.
    {"PlyCutInItsFirstVertex", "vertex.ply", [] { return kPlyHeader + "0.1 0.2"; }, ImportResult::Read, 0, ""},
    {"BinaryPlyCube", "cube.ply", BinaryPlyCube, ImportResult::Read, 12, ""},
    {"GltfNodesNestedTwentyThousandDeep", "deep.gltf", [] { return GltfOneTriangle(NestedNodes(20000)); },
     ImportResult::Read, 1, ""},
    {"GltfTriangleInstancedTwoToTheThirty", "instanced.gltf", [] { return GltfOneTriangle(DoublingNodes(30)); },
     ImportResult::ImporterFailed, 0, kLimitMet},
    {"PlyClaimingTwoBillionVertices", "claim.ply",
     [] {
         return "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\n"
                "property float z\nend_header\n0 0 0\n";
     },
     ImportResult::ImporterFailed, 0, kLimitMet},
    {"OffClaimingHundredsOfBillionsOfVertices", "claim.off", [] { return "OFF\n353535235358 6 0\n-0.5 -0.5 0.5\n"; },
     ImportResult::ImporterFailed, 0, kLimitMet},
};

class ViewerImportHostile : public ::testing::TestWithParam<HostileModel> {};

TEST_P(ViewerImportHostile, EndsWithTheTrianglesOrOneLineNeverACrash) {
    const HostileModel& model = GetParam();
    const std::string path = ::testing::TempDir() + model.file;
    Write(path, model.bytes());
    Mesh mesh;
    std::string reason;
    const auto start = std::chrono::steady_clock::now();
    const ImportResult result = ImportModel(mesh, path, reason);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ %s ] %.2f s: %s\n", model.name, seconds, reason.c_str());
    EXPECT_EQ(int(result), int(model.result)) << reason;
    EXPECT_EQ(mesh.tris.size(), model.triangles);
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    if (model.result != ImportResult::Read) {
        EXPECT_NE(reason.find(model.reasonHolds), std::string::npos) << reason;
    }
    // The importer's time limit, with room for a busy machine.
    EXPECT_LT(seconds, 30.0);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, ViewerImportHostile, ::testing::ValuesIn(kHostileModels),
                         [](const ::testing::TestParamInfo<HostileModel>& info) { return std::string(info.param.name); });

// No child process of this one is left, running or unreaped.
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// The pid of this process's child running the importer, once it runs; -1 if none comes
// within a deadline generous enough for a busy machine.
pid_t ImporterChild() {
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < end;) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, comm, state;
            long parent = 0;
            if (stat >> pid >> comm >> state >> parent && parent == long(getpid()) && comm == "(morvane-import)")
                return pid_t(std::stol(pid));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

TEST(ViewerImportStop, AStopEndsTheImporterAtOnceAndLeavesNoProcess) {
    for (const char* name : {"x.stl", "x.glb"}) {
        SCOPED_TRACE(name);
        const std::string fifo = ::testing::TempDir() + name;
        std::remove(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        Mesh mesh;
        mesh.tris.resize(2);
        // The stop comes once the importer runs, blocked on the empty FIFO.
        std::atomic<bool> stop{false};
        std::chrono::steady_clock::time_point stoppedAt;
        std::thread stopper([&] {
            ImporterChild();
            stoppedAt = std::chrono::steady_clock::now();
            stop = true;
        });
        std::string reason;
        EXPECT_EQ(int(ImportModel(mesh, fifo, reason, [&] { return stop.load(); })), int(ImportResult::Stopped));
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        // The time is the behaviour: a stop ends the import at once (10 ms checks on a quiet
        // machine); the bound leaves room for a busy one.
        EXPECT_LT(ended - stoppedAt, std::chrono::milliseconds(5000));
        EXPECT_EQ(mesh.tris.size(), 2u);
        EXPECT_TRUE(NoChildLeft());
        std::remove(fifo.c_str());
    }
}

TEST(ViewerImportStop, AnImportThatNeverEndsMeetsTheTimeLimit) {
    const std::string fifo = ::testing::TempDir() + "never.stl";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Mesh mesh;
    std::string reason;
    EXPECT_EQ(int(ImportModel(mesh, fifo, reason)), int(ImportResult::ImporterFailed));
    EXPECT_NE(reason.find("longer than"), std::string::npos) << reason;
    EXPECT_TRUE(NoChildLeft());
    std::remove(fifo.c_str());
}

TEST(ViewerImportFailure, AnImporterEndedByASignalIsOneLineThatSaysHow) {
    const struct {
        int signal;
        const char* reasonHolds;
    } endings[] = {{SIGSEGV, "crashed"}, {SIGABRT, "abort"}, {SIGXCPU, "processor time"}, {SIGKILL, "killed"}};
    const std::string fifo = ::testing::TempDir() + "signalled.ply";
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.reasonHolds);
        std::remove(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        Mesh mesh;
        std::string reason;
        ImportResult result = ImportResult::Read;
        // The importer waits for the pipe's writer until the signal comes.
        std::thread reader([&] { result = ImportModel(mesh, fifo, reason); });
        const pid_t child = ImporterChild();
        if (child > 0) kill(child, ending.signal);
        reader.join();
        ASSERT_GT(child, 0);
        EXPECT_EQ(int(result), int(ImportResult::ImporterFailed));
        EXPECT_NE(reason.find(ending.reasonHolds), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    }
    std::remove(fifo.c_str());
}

// Two triangles as the importer sends them.
std::string TwoTriangles() {
    std::string bytes;
    AppendImportHeader(bytes, ImportMessageKind::Mesh, 2);
    for (int v = 0; v < 18; ++v) {
        Put<float>(bytes, float(v) * 0.5f - 3.0f);
        if (v % 9 == 8) Put<uint32_t>(bytes, v == 8 ? 0xFF336699u : 0xFFFFFFFFu);  // the face's colour
    }
    return bytes;
}

// Progress headers may come before the message: the last one is the share done.
std::string ProgressThenTwoTriangles() {
    std::string bytes;
    AppendImportHeader(bytes, ImportMessageKind::Progress, 250000);
    AppendImportHeader(bytes, ImportMessageKind::Progress, kImportProgressWhole * 9 / 10);
    return bytes + TwoTriangles();
}

TEST(ViewerImportMessage, ATwoTriangleMessageReadsTheSameInPiecesOfAnySize) {
    const std::string bytes = ProgressThenTwoTriangles();
    for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
        std::vector<Tri> tris;
        ImportMessageReader reader(tris);
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            ASSERT_TRUE(reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                                    std::min(piece, bytes.size() - at)))
                << piece;
        ASSERT_TRUE(reader.Complete()) << piece;
        ASSERT_EQ(tris.size(), 2u);
        for (int v = 0; v < 18; ++v) {
            const Vec3& p = tris[v / 9].points[v % 9 / 3];
            EXPECT_EQ((&p.x)[v % 3], float(v) * 0.5f - 3.0f) << piece << " " << v;
        }
        EXPECT_EQ(reader.Progress(), 0.9f);
        EXPECT_EQ(tris[0].colour, vok::Rgba(0x99, 0x66, 0x33, 0xFF));
        EXPECT_EQ(tris[1].colour, vok::Rgba(255, 255, 255, 255));
    }
}

TEST(ViewerImportMessage, AMalformedAnswerIsRefusedWhole) {
    std::string overLong;
    AppendImportHeader(overLong, ImportMessageKind::Refusal, kMaxImportReason + 1);
    std::string tooMany;
    AppendImportHeader(tooMany, ImportMessageKind::Mesh, kMaxImportTriangles + 1);
    std::string unknownKind;
    AppendImportHeader(unknownKind, ImportMessageKind(7), 0);
    std::string beyondWhole;
    AppendImportHeader(beyondWhole, ImportMessageKind::Progress, kImportProgressWhole + 1);
    const struct {
        const char* name;
        std::string bytes;
    } answers[] = {
        {"nothing", ""},
        {"a cut header", TwoTriangles().substr(0, 10)},
        {"a cut triangle", TwoTriangles().substr(0, TwoTriangles().size() - 1)},
        {"bytes after the end", TwoTriangles() + "x"},
        {"another magic", "MVIX" + TwoTriangles().substr(4)},
        {"an unknown kind", unknownKind},
        {"progress alone", ProgressThenTwoTriangles().substr(0, 2 * kImportHeaderBytes)},
        {"progress beyond the whole", beyondWhole + TwoTriangles()},
        {"too many triangles", tooMany + std::string(kImportTriangleBytes, '\0')},
        {"a reason too long", overLong + std::string(kMaxImportReason + 1, 'a')},
    };
    for (const auto& answer : answers) {
        std::vector<Tri> tris;
        ImportMessageReader reader(tris);
        reader.Feed(reinterpret_cast<const uint8_t*>(answer.bytes.data()), answer.bytes.size());
        EXPECT_FALSE(reader.Complete()) << answer.name;
        EXPECT_FALSE(reader.Error().empty()) << answer.name;
        EXPECT_LE(tris.size(), 2u) << answer.name;
    }
}

struct ViewerRun {
    int exitCode = -1;
    std::string err;
};

// The viewer, headless, on `model` for one frame.
ViewerRun RunViewer(const std::string& model) {
    const std::string err = ::testing::TempDir() + "viewer_import_err.txt";
    const std::string command = "KESTRUM_PLATFORM=headless '" + viewerPath + "' '" + model + "' --frames 1 >/dev/null 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ViewerRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    std::ostringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

TEST(ViewerImportProgram, AFailedImporterIsOneLineAndFailsARunOfSetFrames) {
    if (viewerPath.empty()) GTEST_SKIP() << "no viewer program given";
    const std::string claim = ::testing::TempDir() + "claim_run.ply";
    Write(claim, "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\n"
                 "property float z\nend_header\n0 0 0\n");
    const ViewerRun failed = RunViewer(claim);
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_NE(failed.err.find(claim + ": "), std::string::npos) << failed.err;

    const std::string cube = ::testing::TempDir() + "cube_run.ply";
    Write(cube, BinaryPlyCube());
    const ViewerRun shown = RunViewer(cube);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    std::remove(claim.c_str());
    std::remove(cube.c_str());
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) morvane::viewerPath = argv[1];
    return RUN_ALL_TESTS();
}
