// The model importer's reading under libFuzzer, in this process: the first byte chooses a
// format, the rest is read as a file of that format through the import library, checked
// and walked as the importer does it; every triangle handed over must be one of those
// announced. The triangles then go through the import message as the viewer reads it, in
// pieces cut where the input says, and must come out the same. One choice in the table
// feeds the rest of the input to the message reader itself, as a hostile importer's answer.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "import_message.h"
#include "import_message_input.h"
#include "import_scene.h"

// A claim of gigabytes, or of billions of elements, is answered as the importer's limits
// answer it: while the library reads, an allocation fails with std::bad_alloc once it
// would take the memory held through operator new past 64 MiB, or once the read has taken
// half a second, and the library reports it, instead of the fuzzer calling it a crash or a
// timeout (the sanitizer's own operator new cannot throw); a huge malloc returns null. The
// inputs are a few kilobytes, so these limits only cut short claims, well within the
// fuzzer's own limits even where building and freeing millions of nodes under the
// sanitizer is slow. The library leaks on some broken files; the importer process reads
// one file and ends, so leaks are not looked for.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=64:detect_leaks=0";
}

namespace memory {

constexpr std::size_t kLimit = std::size_t(64) << 20;
constexpr auto kTimeLimit = std::chrono::milliseconds(500);
std::atomic<std::size_t> held{0};
std::atomic<bool> limited{false};
std::chrono::steady_clock::time_point deadline;

bool Allowed(std::size_t size) {
    if (!limited.load()) return true;
    return size <= kLimit - std::min(kLimit, held.load()) && std::chrono::steady_clock::now() < deadline;
}

void* Take(std::size_t size, bool mayThrow) {
    void* block = nullptr;
    if (Allowed(size)) block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        if (mayThrow) throw std::bad_alloc();
        return nullptr;
    }
    held += malloc_usable_size(block);
    return block;
}

void Give(void* block) {
    if (block == nullptr) return;
    held -= malloc_usable_size(block);
    std::free(block);
}

}  // namespace memory

void* operator new(std::size_t size) { return memory::Take(size, true); }
void* operator new[](std::size_t size) { return memory::Take(size, true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return memory::Take(size, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return memory::Take(size, false); }
void operator delete(void* block) noexcept { memory::Give(block); }
void operator delete[](void* block) noexcept { memory::Give(block); }
void operator delete(void* block, std::size_t) noexcept { memory::Give(block); }
void operator delete[](void* block, std::size_t) noexcept { memory::Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { memory::Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { memory::Give(block); }

namespace morvane {
namespace {

const char* const kHints[] = {"ply", "stl", "off", "gltf", "glb", "obj", "3ds", "dae", "fbx", "x", "ac", "raw"};
constexpr std::size_t kHintCount = sizeof kHints / sizeof kHints[0];
// Fewer triangles than the viewer takes, so that an input that claims many ends quickly.
constexpr uint64_t kMaxTriangles = uint64_t(1) << 16;

void ReadAsModel(const char* hint, const uint8_t* data, std::size_t size) {
    uint64_t announced = 0;
    bool begun = false;
    std::string message;
    SceneRead read;
    read.maxTriangles = kMaxTriangles;
    read.begin = [&](uint64_t triangles, bool strokes) {
        if (begun || triangles > kMaxTriangles) __builtin_trap();
        begun = true;
        announced = triangles;
        AppendImportHeader(message, strokes ? ImportMessageKind::Strokes : ImportMessageKind::Mesh, triangles);
    };
    read.sink = [&](const uint8_t* records, std::size_t triangles) {
        if (!begun || triangles == 0) __builtin_trap();
        message.append(reinterpret_cast<const char*>(records), triangles * kImportTriangleBytes);
        return true;
    };
    std::string reason;
    bool readWell = false;
    memory::deadline = std::chrono::steady_clock::now() + memory::kTimeLimit;
    memory::limited = true;
    try {
        readWell = ReadSceneMemory(data, size, hint, read, reason);
    } catch (const std::bad_alloc&) {
        reason = "std::bad_alloc";
    }
    memory::limited = false;
    // The importer ends here, with its status for this.
    if (!readWell && IsOutOfMemoryReason(reason)) return;
    if (!readWell) {
        if (begun || reason.empty()) __builtin_trap();
        message = ImportRefusal(reason);
    } else if (message.size() != kImportHeaderBytes + announced * kImportTriangleBytes) {
        __builtin_trap();
    }
    std::vector<Tri> tris;
    ImportMessageReader reader(tris);
    if (!fuzzing::FeedInPieces(reader, message, data, std::min<std::size_t>(size, 16)) || !reader.Complete()) __builtin_trap();
    if (reader.IsRefusal() != !begun || tris.size() != announced) __builtin_trap();
    for (std::size_t t = 0; t < tris.size(); ++t)
        for (int c = 0; c < 3; ++c) {
            float expected[3];
            std::memcpy(expected, message.data() + kImportHeaderBytes + t * kImportTriangleBytes + 12 * c, sizeof expected);
            const Vec3& p = tris[t].points[c];
            if (std::memcmp(&p.x, &expected[0], 4) != 0 || std::memcmp(&p.y, &expected[1], 4) != 0 ||
                std::memcmp(&p.z, &expected[2], 4) != 0 || p.w != 1.0f)
                __builtin_trap();
        }
}

}  // namespace
}  // namespace morvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t choice = data[0] % (morvane::kHintCount + 1);
    if (choice == morvane::kHintCount)
        morvane::fuzzing::ReadAsMessage(data + 1, size - 1);
    else
        morvane::ReadAsModel(morvane::kHints[choice], data + 1, size - 1);
    return 0;
}
