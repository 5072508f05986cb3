// The viewer's command line and its choice of backend, run as a user runs it: a child
// process in a scratch folder, without a display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "golden_png.h"

namespace vok::testing {
namespace {

namespace fs = std::filesystem;

std::string viewerPath;
std::string sourceDir;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ViewerCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = fs::temp_directory_path() / ("viewer_cli_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Runs the viewer in the scratch folder with no display server announced.
    Outcome Run(const std::string& environment, const std::string& arguments) {
        const std::string command = "cd '" + scratch.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " + environment +
                                    " '" + viewerPath + "' " + arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        Outcome outcome;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadAll(scratch / "out.txt");
        outcome.err = ReadAll(scratch / "err.txt");
        return outcome;
    }

    std::string Mesh() const { return "'" + sourceDir + "/objs/mountains.obj'"; }

    fs::path scratch;
};

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Without MODEL, run from a scratch folder (the default mesh found beside the executable),
// and with the mountains named but --no-fit, the first frame is the golden one.
TEST_F(ViewerCommandLine, HeadlessFirstFrameIsTheGoldenImage) {
    Surface golden;
    ASSERT_TRUE(ReadPng(sourceDir + "/tests/golden/mountains_first_frame.png", golden));
    for (const std::string& mesh : {std::string(), Mesh() + " --no-fit"}) {
        const Outcome run = Run("KESTRUM_PLATFORM=headless", mesh + " --frames 1 --screenshot first.png");
        ASSERT_EQ(run.exitCode, 0) << mesh << ": " << run.err;
        EXPECT_EQ(run.err, "") << mesh;
        EXPECT_EQ(run.out.rfind("1 frames, ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find(" ms per frame\n"), std::string::npos) << run.out;
        EXPECT_EQ(Lines(run.out), 1) << run.out;

        Surface shot;
        ASSERT_TRUE(ReadPng((scratch / "first.png").string(), shot)) << mesh;
        ASSERT_EQ(shot.width, golden.width);
        ASSERT_EQ(shot.height, golden.height);
        EXPECT_TRUE(shot.pixels == golden.pixels) << mesh;
    }
}

// An axis-aligned box from `low` to `high`, its faces turned outwards, as OBJ text.
std::string BoxObj(double lx, double ly, double lz, double hx, double hy, double hz) {
    std::ostringstream obj;
    obj.precision(17);
    for (int corner = 0; corner < 8; ++corner)
        obj << "v " << (corner & 1 ? hx : lx) << " " << (corner & 2 ? hy : ly) << " " << (corner & 4 ? hz : lz) << "\n";
    // Corners numbered 1 + (x | y << 1 | z << 2); each face wound clockwise seen from outside.
    obj << "f 1 3 4\nf 1 4 2\n"   // z low
        << "f 5 6 8\nf 5 8 7\n"   // z high
        << "f 1 5 7\nf 1 7 3\n"   // x low
        << "f 2 4 8\nf 2 8 6\n"   // x high
        << "f 1 2 6\nf 1 6 5\n"   // y low
        << "f 3 7 8\nf 3 8 4\n";  // y high
    return obj.str();
}

// A model named on the command line fills the first frame, centred, whatever its size
// and place: the share of lit pixels is large and their centre is the canvas's.
TEST_F(ViewerCommandLine, AModelIsFramedInTheFirstFrame) {
    const struct {
        const char* name;
        std::string obj;
    } models[] = {
        {"unit cube at the origin", BoxObj(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5)},
        {"1000-unit box", BoxObj(-500, -300, -200, 500, 700, 100)},
        {"box far from the origin", BoxObj(90000, -70000, 123456, 90002, -69999, 123459)},
        {"small flat box", BoxObj(0.001, 0.002, 0.0, 0.004, 0.003, 0.0001)},
    };
    for (const auto& model : models) {
        {
            std::ofstream out(scratch / "model.obj");
            out << model.obj;
        }
        const Outcome run = Run("KESTRUM_PLATFORM=headless", "model.obj --frames 1 --screenshot first.png");
        ASSERT_EQ(run.exitCode, 0) << model.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << model.name;
        Surface shot;
        ASSERT_TRUE(ReadPng((scratch / "first.png").string(), shot)) << model.name;
        double lit = 0.0, sumX = 0.0, sumY = 0.0;
        for (int32_t y = 0; y < shot.height; ++y)
            for (int32_t x = 0; x < shot.width; ++x) {
                const Rgba p = shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)];
                if (p.r == 0 && p.g == 0 && p.b == 0) continue;
                lit += 1.0;
                sumX += x + 0.5;
                sumY += y + 0.5;
            }
        const double area = double(shot.width) * double(shot.height);
        EXPECT_GT(lit / area, 0.2) << model.name;
        ASSERT_GT(lit, 0.0) << model.name;
        EXPECT_NEAR(sumX / lit / shot.width, 0.5, 0.03) << model.name;
        EXPECT_NEAR(sumY / lit / shot.height, 0.5, 0.03) << model.name;
    }
}

// The lit pixels of a picture: how many, and their mean position as a share of the
// canvas's width and height.
struct Lit {
    double count = 0.0, x = 0.0, y = 0.0;
};
Lit LitPixels(const Surface& shot) {
    Lit lit;
    for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x = 0; x < shot.width; ++x) {
            const Rgba p = shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)];
            if (p.r == 0 && p.g == 0 && p.b == 0) continue;
            lit.count += 1.0;
            lit.x += (x + 0.5) / shot.width;
            lit.y += (y + 0.5) / shot.height;
        }
    if (lit.count > 0.0) lit.x /= lit.count, lit.y /= lit.count;
    return lit;
}

// A model is seen from its +z side, looking along -z, +y up: a triangle wound
// anticlockwise seen from +z shows, its corners where they are seen from the front. Each
// is one right triangle whose right angle is at the named corner of its box, so the lit
// pixels lean towards that corner; a model seen from behind would show nothing.
TEST_F(ViewerCommandLine, AModelIsSeenFromItsFront) {
    const struct {
        const char* corner;
        const char* obj;
        double x, y;  // which side the lit pixels lean to: -1 left or top, 1 right or bottom
    } cases[] = {
        {"bottom right", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", 1, 1},
        {"top left", "v 0 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\n", -1, -1},
        {"top right, behind a back face", "v 0 1 0\nv 1 0 0\nv 1 1 0\nv 0 0 1\nv 1 1 1\nv 1 0 1\nf 1 2 3\nf 4 5 6\n", 1, -1},
    };
    for (const auto& c : cases) {
        {
            std::ofstream out(scratch / "arrow.obj");
            out << c.obj;
        }
        const Outcome run = Run("KESTRUM_PLATFORM=headless", "arrow.obj --frames 1 --screenshot first.png");
        ASSERT_EQ(run.exitCode, 0) << c.corner << ": " << run.err;
        Surface shot;
        ASSERT_TRUE(ReadPng((scratch / "first.png").string(), shot)) << c.corner;
        const Lit lit = LitPixels(shot);
        ASSERT_GT(lit.count, 1000.0) << c.corner;
        EXPECT_GT((lit.x - 0.5) * c.x, 0.02) << c.corner << " x " << lit.x;
        EXPECT_GT((lit.y - 0.5) * c.y, 0.02) << c.corner << " y " << lit.y;
    }
}

// Two quads side by side that fill the view from the start (no framing), each in a colour
// of its own, as an OBJ with a material library and as a PLY with vertex colours. Lit at
// level 180 (the light meets them at 45 degrees), each colour is that share of itself:
// the left half (+x) red 180, the right half (-x) 0, 90, 180.
TEST_F(ViewerCommandLine, MaterialAndVertexColoursTintTheShade) {
    std::ofstream(scratch / "halves.mtl") << "newmtl left\nKd 1 0 0\nnewmtl right\nKd 0 0.5 1\n";
    const std::string obj =
        "mtllib halves.mtl\nv 0 -100 0\nv 0 100 0\nv 100 -100 0\nv 100 100 0\nv -100 -100 0\nv -100 100 0\n"
        "usemtl left\nf 1 2 3\nf 3 2 4\nusemtl right\nf 5 6 1\nf 1 6 2\n";
    const std::string ply =
        "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 4\n"
        "property list uchar int vertex_indices\nend_header\n"
        "0 -100 0 255 0 0\n0 100 0 255 0 0\n100 -100 0 255 0 0\n100 100 0 255 0 0\n"
        "-100 -100 0 0 128 255\n-100 100 0 0 128 255\n0 -100 0 0 128 255\n0 100 0 0 128 255\n"
        "3 0 1 2\n3 2 1 3\n3 4 5 6\n3 6 5 7\n";
    // The picture drawn by hand: the seam's two middle columns may go either way.
    auto expected = [](int32_t x) { return x < 359 ? Rgba(180, 0, 0) : x > 360 ? Rgba(0, 90, 180) : Rgba(0, 0, 0, 0); };
    struct Fixture {
        const char* file;
        std::string text;
    };
    std::vector<Fixture> fixtures{{"halves.obj", obj}};
#ifdef VIEWER_READS_OTHER_FORMATS
    fixtures.push_back({"halves.ply", ply});
#endif
    for (const Fixture& fixture : fixtures) {
        std::ofstream(scratch / fixture.file) << fixture.text;
        const Outcome run =
            Run("KESTRUM_PLATFORM=headless", std::string(fixture.file) + " --no-fit --frames 1 --screenshot shot.png");
        ASSERT_EQ(run.exitCode, 0) << fixture.file << ": " << run.err;
        Surface shot;
        ASSERT_TRUE(ReadPng((scratch / "shot.png").string(), shot)) << fixture.file;
        int wrong = 0;
        for (int32_t y = 0; y < shot.height; ++y)
            for (int32_t x = 0; x < shot.width; ++x) {
                const Rgba want = expected(x);
                const Rgba got = shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)];
                if (want.a != 0 && got != want && wrong++ < 3)
                    ADD_FAILURE() << fixture.file << " (" << x << ", " << y << "): " << int(got.r) << " " << int(got.g)
                                  << " " << int(got.b);
            }
        EXPECT_EQ(wrong, 0) << fixture.file;
    }
}

// A model that cannot be read, or that gives nothing to draw (or, in an OBJ-only build,
// any other format), costs one line naming the file, says why on the canvas, and fails a
// run of set frames or with a screenshot.
TEST_F(ViewerCommandLine, AnUnreadableModelIsOneLineOnTheCanvasAndExitsWithOne) {
    {
        std::ofstream(scratch / "broken.stl") << "solid x\n facet normal 0 0 0\n  outer loop\n   vertex 1 2\n";
        std::ofstream(scratch / "empty.stl") << "solid empty\nendsolid empty\n";
        std::ofstream(scratch / "nothing.obj") << "# no faces\nv 1 2 3\n";
    }
    for (const char* file : {"broken.stl", "absent.glb", "empty.stl", "nothing.obj", "absent.obj"}) {
        for (const char* options : {" --frames 1", " --frames 1 --screenshot shot.png"}) {
            const Outcome run = Run("KESTRUM_PLATFORM=headless", std::string(file) + options);
            EXPECT_EQ(run.exitCode, 1) << file << options;
            EXPECT_EQ(Lines(run.err), 1) << run.err;
            EXPECT_NE(run.err.find(std::string(file)), std::string::npos) << run.err;
            EXPECT_EQ(run.err.rfind("viewer: ", 0), 0u) << run.err;
        }
        // The reason, white on the canvas, over the black of an empty scene.
        Surface shot;
        ASSERT_TRUE(ReadPng((scratch / "shot.png").string(), shot)) << file;
        const Lit lit = LitPixels(shot);
        EXPECT_GT(lit.count, 50.0) << file;
        EXPECT_GT(lit.y, 0.8) << file;
    }
}

// A model whose one face turns away from the start is no failure, but the canvas says why
// it is empty.
TEST_F(ViewerCommandLine, AModelWhoseFacesAllTurnAwaySaysSo) {
    std::ofstream(scratch / "away.obj") << "v 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n";
    const Outcome run = Run("KESTRUM_PLATFORM=headless", "away.obj --frames 1 --screenshot shot.png");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Surface shot;
    ASSERT_TRUE(ReadPng((scratch / "shot.png").string(), shot));
    const Lit lit = LitPixels(shot);
    EXPECT_GT(lit.count, 50.0);
    EXPECT_GT(lit.y, 0.8);
}

// A file of points and lines without faces draws them one pixel wide and says so.
TEST_F(ViewerCommandLine, PointsAndLinesWithoutFacesAreSinglePixels) {
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        int pixels;  // white pixels above the notice: exact for points, at least for a line
    };
    std::vector<Case> cases{
        {"three points", "cloud.obj", "v 0 0 0\nv 4 0 0\nv 2 1 0\np 1 2 3\n", 3},
        {"a line across the view", "line.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n", 300},
    };
#ifdef VIEWER_READS_OTHER_FORMATS
    cases.push_back({"a point cloud", "cloud.ply",
                     "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                     "end_header\n0 0 0\n4 0 0\n2 1 0\n",
                     3});
#endif
    for (const auto& c : cases) {
        std::ofstream(scratch / c.file) << c.text;
        const Outcome run = Run("KESTRUM_PLATFORM=headless", std::string(c.file) + " --frames 1 --screenshot shot.png");
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        Surface shot;
        ASSERT_TRUE(ReadPng((scratch / "shot.png").string(), shot)) << c.name;
        int white = 0, rows = 0;
        for (int32_t y = 0; y < shot.height * 3 / 4; ++y) {
            int inRow = 0;
            for (int32_t x = 0; x < shot.width; ++x)
                inRow += shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)] == Rgba(255, 255, 255);
            white += inRow;
            rows += inRow != 0;
        }
        if (c.pixels == 3) {
            EXPECT_EQ(white, 3) << c.name;
        } else {
            EXPECT_GE(white, c.pixels) << c.name;
            EXPECT_EQ(rows, 1) << c.name;
        }
        EXPECT_GT(LitPixels(shot).y, 0.5) << c.name << ": the notice at the foot";
    }
}

TEST_F(ViewerCommandLine, FramesEndTheRunAndAreCounted) {
    const Outcome run = Run("KESTRUM_PLATFORM=headless", Mesh() + " --frames 5");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("5 frames, ", 0), 0u) << run.out;
}

// A picture that cannot be written (a folder's name, a folder that does not exist) is one
// line and exit code 1, after the frames it ran.
TEST_F(ViewerCommandLine, AScreenshotThatCannotBeSavedExitsWithOne) {
    for (const char* target : {".", "absent/first.png"}) {
        const Outcome run = Run("KESTRUM_PLATFORM=headless", Mesh() + " --frames 2 --screenshot " + target);
        EXPECT_EQ(run.exitCode, 1) << target;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_EQ(run.err.rfind(std::string("viewer: cannot save the screenshot ") + target, 0), 0u) << run.err;
        EXPECT_EQ(run.out.rfind("2 frames, ", 0), 0u) << run.out;
    }
}

// KESTRUM_FRAME_THREADS outside 1 to 64 is one line saying what was used, and the run goes on.
TEST_F(ViewerCommandLine, AFrameThreadsValueOutOfRangeIsOneLine) {
    const struct {
        const char* value;
        const char* line;
    } cases[] = {
        {"abc", "viewer: KESTRUM_FRAME_THREADS=\"abc\" is not a whole number from 1 to 64; using "},
        {"1000000", "viewer: KESTRUM_FRAME_THREADS=\"1000000\" is more than 64; using 64 frame workers\n"},
        {"2", ""},
    };
    for (const auto& c : cases) {
        const Outcome run =
            Run(std::string("KESTRUM_PLATFORM=headless KESTRUM_FRAME_THREADS=") + c.value, Mesh() + " --frames 1");
        EXPECT_EQ(run.exitCode, 0) << c.value << ": " << run.err;
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << run.err;
        EXPECT_EQ(Lines(run.err), c.line[0] ? 1 : 0) << run.err;
    }
}

TEST_F(ViewerCommandLine, BadOptionsPrintTheUsageAndExitWithTwo) {
    for (const char* arguments : {"--frames", "--frames 0", "--frames -3", "--frames 2x", "--screenshot", "--bogus",
                                  "a.obj b.obj", "--no-fit=1", "--depth-buffer=1"}) {
        const Outcome run = Run("KESTRUM_PLATFORM=headless", arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_EQ(run.err.rfind("viewer: ", 0), 0u) << arguments << ": " << run.err;
        EXPECT_NE(run.err.find("usage: viewer [MESH]"), std::string::npos) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
    }
    const Outcome help = Run("", "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: viewer [MESH]", 0), 0u) << help.out;
    // Every key the viewer reads.
    for (const char* key : {" O ", " B ", " L ", " Z ", "--depth-buffer", "W/S", "A/D", "arrows", "F3", "F5", "F12"})
        EXPECT_NE(help.out.find(key), std::string::npos) << key;
}

TEST_F(ViewerCommandLine, WithoutADisplayItSaysHowToRunHeadless) {
    const Outcome run = Run("", Mesh());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("kestrum: no display found", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("KESTRUM_PLATFORM=headless"), std::string::npos) << run.err;
}

TEST_F(ViewerCommandLine, AnUnknownBackendListsTheBuiltOnes) {
    const Outcome run = Run("KESTRUM_PLATFORM=nonsense", Mesh());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("nonsense"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("headless"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("x11"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vok::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: viewer_cli_tests VIEWER SOURCE_DIR\n");
        return 2;
    }
    vok::testing::viewerPath = argv[1];
    vok::testing::sourceDir = argv[2];
    return RUN_ALL_TESTS();
}
