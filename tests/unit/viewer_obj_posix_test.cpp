// Mesh reads on POSIX: a named pipe is read as its writer delivers, a stop ends a read that
// waits for data or never ends; and the memory a read takes at its peak, measured in a
// child process: workers sharing a file must not take much more than one thread reading
// it, whatever the file holds, and the mesh keeps no more room than its triangles need.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "obj_loader.h"

namespace morvane {
namespace {

const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

TEST(ViewerObjPipe, APipeIsReadAsItsWriterDeliversWhenItComes) {
    const std::string path = ::testing::TempDir() + "viewer_obj_pipe_test.obj";
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // The writer comes late, and writes in two parts with a pause between.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int out = open(path.c_str(), O_WRONLY);
        if (out < 0) return;
        const std::string text = kTriangle + "f 3 2 1\n";
        const std::size_t half = text.size() / 2;
        bool written = write(out, text.data(), half) == ssize_t(half);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        written = written && write(out, text.data() + half, text.size() - half) == ssize_t(text.size() - half);
        close(out);
    });
    Mesh mesh;
    EXPECT_EQ(LoadObjFile(mesh, path, 2, 0), ObjRead::OneThread);
    writer.join();
    EXPECT_EQ(mesh.tris.size(), 2u);
    std::remove(path.c_str());
}

TEST(ViewerObjPipe, AStopEndsAReadThatWaitsForDataOrNeverEnds) {
    struct Endless {
        const char* name;
        std::string path;
    };
    const std::string fifo = ::testing::TempDir() + "viewer_obj_stop_test.obj";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Endless files[] = {{"a pipe without a writer", fifo}, {"bytes without end", "/dev/zero"}};
    for (const Endless& file : files) {
        SCOPED_TRACE(file.name);
        Mesh mesh;
        mesh.tris.resize(2);
        std::atomic<bool> stop{false};
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop = true;
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LoadObjFile(mesh, file.path, 2, 0, nullptr, [&] { return stop.load(); }), ObjRead::Stopped);
        const auto waited = std::chrono::steady_clock::now() - start;
        stopper.join();
        EXPECT_LT(waited, std::chrono::milliseconds(700));
        EXPECT_EQ(mesh.tris.size(), 2u);
    }
    std::remove(fifo.c_str());
}

// A field of /proc/self/status, in KiB; -1 when it cannot be read.
int64_t StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

// How far the resident memory of a child process running `work` rose above where it was
// when the work began, in bytes; -1 when this system cannot tell.
int64_t PeakGrowth(const std::function<void()>& work) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        int64_t growth = -1;
        // Writing 5 sets the peak (VmHWM) back to what is resident now.
        if (std::ofstream("/proc/self/clear_refs") << "5") {
            const int64_t before = StatusKiB("VmRSS");
            work();
            const int64_t peak = StatusKiB("VmHWM");
            if (before >= 0 && peak >= 0) growth = (peak - before) * 1024;
        }
        const bool written = write(ends[1], &growth, sizeof growth) == sizeof growth;
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    int64_t growth = -1;
    if (child < 0 || read(ends[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(ends[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return growth;
}

struct FacesFile {
    const char* name;
    const char* line;
};

TEST(ViewerObjMemory, WorkersTakeLittleMoreThanOneThreadAndTheMeshKeepsNoSpareRoom) {
    constexpr int64_t kMiB = 1 << 20;
    // Face lines that give no triangle, 24 MiB of them: room for a triangle per line
    // would be hundreds of MiB.
    const FacesFile files[] = {{"no corners", "f\n"}, {"corner 0", "f 0 0 0\n"}};
    const std::string path = ::testing::TempDir() + "viewer_obj_memory_test.obj";
    for (const FacesFile& file : files) {
        SCOPED_TRACE(file.name);
        {
            const std::string line = file.line;
            std::string block;
            while (block.size() < kMiB) block += line;
            std::ofstream out(path, std::ios::binary);
            for (int i = 0; i < 24; ++i) out << block;
        }
        auto load = [&](unsigned workers) {
            return [&path, workers] {
                Mesh mesh;
                if (LoadObjFile(mesh, path, workers, 0) != (workers > 1 ? ObjRead::Workers : ObjRead::OneThread))
                    _exit(2);
            };
        };
        const int64_t alone = PeakGrowth(load(1));
        const int64_t shared = PeakGrowth(load(4));
        if (alone < 0 || shared < 0) GTEST_SKIP() << "this system does not report peak resident memory";
        std::printf("[ %s ] peak growth: one thread %.1f MiB, four workers %.1f MiB\n", file.name,
                    double(alone) / double(kMiB), double(shared) / double(kMiB));
        EXPECT_LE(shared, alone + 64 * kMiB);

        for (unsigned workers : {1u, 4u}) {
            Mesh mesh;
            mesh.tris.resize(3);
            LoadObjFile(mesh, path, workers, 0);
            EXPECT_EQ(mesh.tris.size(), 3u) << workers;
            EXPECT_EQ(mesh.tris.capacity(), mesh.tris.size()) << workers;
        }
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace morvane
