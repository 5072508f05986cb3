// The viewer started, headless, in a working directory whose objs/mountains.obj is bad:
// huge, with a line of a million characters, truncated, binary, empty, a directory,
// unreadable, a dangling link. It never crashes or hangs; it shows what it could read,
// telling in one line what it left out, or the black scene with one warning line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "doubles.h"
#include "endurance_support.h"
#include "headless_viewer.h"

namespace vok::endurance {
namespace {

namespace fs = std::filesystem;

// What the viewer makes of the file.
enum class Outcome {
    Triangles,  // exactly `triangles` read
    Anything,   // any number of triangles
    Warning,    // no triangles, a black scene with the reason at its foot, and one warning line
};

struct BadMesh {
    const char* name;
    // Makes objs/mountains.obj (the path is given) and returns the triangles it holds;
    // returns -1 when this machine cannot make the case (the reason goes to `skip`).
    std::function<long(const fs::path& file, std::string& skip)> make;
    Outcome outcome;
    // Whether the file holds lines the viewer does not understand or faces it drops, told
    // in one line; without them, it prints nothing.
    bool leavesOut = false;
};

void PrintTo(const BadMesh& bad, std::ostream* out) { *out << bad.name; }

// Black above the foot of the canvas, where the viewer says why it shows nothing.
bool SceneIsBlack(const Surface& canvas) {
    const std::size_t above = std::size_t(std::max(canvas.height - 48, 0)) * std::size_t(canvas.width);
    return above != 0 && std::all_of(canvas.pixels.begin(), canvas.pixels.begin() + std::ptrdiff_t(above),
                                     [](Rgba p) { return p.Word() == 0xFF000000u; });
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Three corners in front of the camera, wound to face it.
const char kTriangle[] = "v -1 -1 5\nv 1 -1 5\nv 0 1 5\nf 1 3 2\n";

// A grid of side x side vertices a little below the camera, two triangles per cell.
long WriteHugeGrid(const fs::path& file, int side) {
    std::ofstream out(file, std::ios::binary);
    char line[96];
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            const int length = std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", -20.0 + 40.0 * column / side,
                                             -3.0 + 0.25 * ((row * 7 + column * 3) % 5), 2.0 + 60.0 * row / side);
            out.write(line, length);
        }
    long faces = 0;
    for (int row = 0; row + 1 < side; ++row)
        for (int column = 0; column + 1 < side; ++column) {
            const long a = long(row) * side + column + 1, b = a + 1, c = a + side, d = c + 1;
            out.write(line, std::snprintf(line, sizeof line, "f %ld %ld %ld\nf %ld %ld %ld\n", a, c, b, b, c, d));
            faces += 2;
        }
    return faces;
}

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const BadMesh kBadMeshes[] = {
    // About 50 MB: 800 x 800 vertices and 1.28 million faces.
    {"Huge", [](const fs::path& f, std::string&) { return WriteHugeGrid(f, 800); }, Outcome::Triangles},
    {"MillionCharacterComment",
     [](const fs::path& f, std::string&) {
         Write(f, std::string(kTriangle) + "#" + std::string(1000000, 'x') + "\nf 1 2 3\n");
         return 2L;
     },
     Outcome::Triangles},
    {"MillionDigitNumber",
     [](const fs::path& f, std::string&) {
         Write(f, "v -1 -1 5\nv 1 -1 5\nv " + std::string(1000000, '9') + " 1 5\nf 1 3 2\n");
         return 1L;
     },
     Outcome::Triangles, true},
    {"MillionCharacterFace",
     [](const fs::path& f, std::string&) {
         std::string corners;
         for (int i = 0; i < 250000; ++i) corners += " 1 3 2";
         Write(f, "v -1 -1 5\nv 1 -1 5\nv 0 1 5\nf" + corners + "\n");
         return 1L;
     },
     Outcome::Triangles},
    {"TruncatedInsideAFaceLine",
     [](const fs::path& f, std::string&) {
         // The real mesh cut in its first face corner, halfway through the faces: the
         // complete face lines are shown, the cut one is not.
         const std::string whole = Contents("objs/mountains.obj");
         std::size_t cut = whole.find("\nf ", whole.find("\nf ") + whole.size() / 4);
         if (cut == std::string::npos) return -1L;
         cut += 4;
         const std::string part = whole.substr(0, cut);
         Write(f, part);
         long faces = 0;
         for (std::size_t at = part.find("\nf "); at != std::string::npos; at = part.find("\nf ", at + 1)) ++faces;
         return faces - 1;
     },
     Outcome::Triangles, true},
    {"Binary",
     [](const fs::path& f, std::string&) {
         std::mt19937 random(9);
         std::string bytes(1 << 20, '\0');
         for (char& b : bytes) b = char(random());
         // Some lines that begin with v and f, the rest noise.
         for (std::size_t at = 0; at + 2 < bytes.size(); at += 61) {
             bytes[at] = '\n';
             bytes[at + 1] = "vf"[random() % 2];
         }
         Write(f, bytes);
         return 0L;
     },
     Outcome::Anything, true},
    {"HostileNumbers",
     [](const fs::path& f, std::string&) {
         Write(f,
               "v nan inf -inf\nv 1e39 -1e39 1e-50\nv 0x1p3 +5 -.5e+2\nv\nvt 0 0\nvn 0 0 1\n"
               "f 1 2 3\nf 0 -1 2\nf 99999999999999999999 1 2\nf 1/2/3 2//5 -1\nf -1 -2 -3\nf 1 2\nf 4 5 6\n"
               "f +1 +2 +3\nf 1 1 1\n");
         return 0L;
     },
     Outcome::Anything, true},
    {"Empty",
     [](const fs::path& f, std::string&) {
         Write(f, "");
         return 0L;
     },
     Outcome::Warning},
    {"NoLineEnds",
     [](const fs::path& f, std::string&) {
         // Old Mac line ends: one long line that begins with v.
         Write(f, "v -1 -1 5\rv 1 -1 5\rv 0 1 5\rf 1 3 2\r");
         return 0L;
     },
     Outcome::Warning},
    {"Directory",
     [](const fs::path& f, std::string&) {
         fs::create_directory(f);
         Write(f / "inside.obj", kTriangle);
         return 0L;
     },
     Outcome::Warning},
    {"DanglingLink",
     [](const fs::path& f, std::string&) {
         fs::create_symlink("nowhere.obj", f);
         return 0L;
     },
     Outcome::Warning},
    {"LinkLoop",
     [](const fs::path& f, std::string&) {
         fs::create_symlink("mountains.obj", f);
         return 0L;
     },
     Outcome::Warning},
    {"NoReadPermission",
     [](const fs::path& f, std::string& skip) {
         Write(f, kTriangle);
         chmod(f.c_str(), 0);
         if (access(f.c_str(), R_OK) == 0) {
             skip = "this process reads files without read permission (root)";
             return -1L;
         }
         return 0L;
     },
     Outcome::Warning},
    {"ReadingFails",
     [](const fs::path& f, std::string&) {
         // Opens, but every read fails with EIO: nothing is mapped at address 0.
         fs::create_symlink("/proc/self/mem", f);
         return 0L;
     },
     Outcome::Warning},
};

class BadMeshTest : public ::testing::TestWithParam<BadMesh> {};

TEST_P(BadMeshTest, NeverCrashesShowsWhatItReadOrWarnsOnce) {
    const BadMesh& bad = GetParam();
    ScratchDirectory scratch;
    fs::create_directory(scratch.Path() / "objs");
    std::string skip;
    const long triangles = bad.make(scratch.Path() / "objs" / "mountains.obj", skip);
    if (triangles < 0) GTEST_SKIP() << skip;

    const fs::path here = fs::current_path();
    fs::current_path(scratch.Path());
    // Run as the viewer runs, drawing into the engine's canvas.
    morvane::HeadlessViewer viewer;
    testing::Platform().stopAfterFrames = 3;
    testing::Renderer().recordCalls = false;
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const Status run = viewer.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    fs::current_path(here);

    EXPECT_EQ(run, Status::Succeeded);
    EXPECT_EQ(testing::Renderer().FramesPresented(), 3u);
    EXPECT_LT(seconds, 30.0);
    if (bad.outcome != Outcome::Warning) {
        if (bad.leavesOut) {
            EXPECT_EQ(LineCount(errors), 1) << errors;
            EXPECT_EQ(errors.rfind("viewer: objs/mountains.obj: skipped ", 0), 0u) << errors;
        } else {
            EXPECT_EQ(errors, "");
        }
    }
    switch (bad.outcome) {
    case Outcome::Triangles: EXPECT_EQ(viewer.Model().tris.size(), std::size_t(triangles)); break;
    case Outcome::Anything: break;
    case Outcome::Warning:
        EXPECT_EQ(viewer.Model().tris.size(), 0u);
        EXPECT_TRUE(SceneIsBlack(viewer.Canvas()));
        EXPECT_EQ(LineCount(errors), 1) << errors;
        EXPECT_NE(errors.find("objs/mountains.obj"), std::string::npos) << errors;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadMeshTest, ::testing::ValuesIn(kBadMeshes),
                         [](const ::testing::TestParamInfo<BadMesh>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::endurance
