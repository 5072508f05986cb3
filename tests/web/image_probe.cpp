// Decodes the web image test's files (image_reference.cpp) with the browser build's image
// loader and says, one line each on standard output, whether it gives the Linux loader's
// result; image_probe_pre.js has put the files in /fixtures. The last line counts them:
// "images: N same, M differ".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"
#include "kestrum/resource.h"

namespace {

using vok::Status;
using vok::Surface;

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t Get32(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// Empty when `surface` holds what `expected` (a manifest's EXPECTED) says; else why not.
std::string Compare(Status status, const Surface& surface, const std::string& expected) {
    if (expected == "fail") {
        if (status != Status::Failed) return "decoded, where the Linux loader fails";
        if (surface.width != 0 || surface.height != 0 || !surface.pixels.empty()) return "failed, but left pixels";
        return "";
    }
    if (status != Status::Succeeded) return "failed, where the Linux loader decodes it";
    const std::string reference = ReadAll("/fixtures/" + expected);
    const uint32_t width = Get32(reference, 0), height = Get32(reference, 4);
    if (uint32_t(surface.width) != width || uint32_t(surface.height) != height)
        return "is " + std::to_string(surface.width) + " x " + std::to_string(surface.height) + ", not " +
               std::to_string(width) + " x " + std::to_string(height);
    std::size_t differing = 0, first = 0;
    int largest = 0;
    for (std::size_t i = 0; i < surface.pixels.size(); ++i) {
        const vok::Rgba p = surface.pixels[i];
        const uint8_t got[4] = {p.r, p.g, p.b, p.a};
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            const int difference = std::abs(int(got[c]) - int(uint8_t(reference[8 + i * 4 + std::size_t(c)])));
            if (difference > worst) worst = difference;
        }
        if (worst > 0 && differing++ == 0) first = i;
        if (worst > largest) largest = worst;
    }
    if (differing == 0) return "";
    return std::to_string(differing) + " pixels differ, by up to " + std::to_string(largest) + ", the first at (" +
           std::to_string(first % width) + ", " + std::to_string(first / width) + ")";
}

struct Tally {
    int same = 0;
    int differ = 0;
    void Report(const std::string& name, const std::string& fault) {
        if (fault.empty()) {
            ++same;
            std::printf("image %s: same as the Linux loader\n", name.c_str());
        } else {
            ++differ;
            std::printf("image %s: DIFFERS: %s\n", name.c_str(), fault.c_str());
        }
    }
};

// The same images through the other ways in: bytes in memory, and entries of an archive
// read from a stream that starts and ends with other data.
void CheckOtherWays(vok::ImageLoader& loader, Tally& tally, const std::string& file, const std::string& expected) {
    const std::string bytes = ReadAll("/fixtures/" + file);
    Surface surface;
    Status status = loader.ReadImageFromMemory(surface, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    tally.Report("from memory " + file, Compare(status, surface, expected));

    auto archive = std::make_unique<vok::AssetArchive>();
    const std::string before = "some other entry";
    archive->directory["picture"] = {uint32_t(bytes.size()), uint32_t(before.size())};
    archive->source = std::make_unique<std::istringstream>(before + bytes + "and after it");
    archive->source->seekg(0, std::ios::end);
    status = loader.ReadImage(surface, "picture", archive.get());
    tally.Report("archive entry " + file, Compare(status, surface, expected));
    status = loader.ReadImage(surface, "no such entry", archive.get());
    tally.Report("archive without the entry", Compare(status, surface, "fail"));
}

}  // namespace

int main() {
    // An engine sets up this build's services, the image loader among them.
    vok::Kestrum engine;
    vok::ImageLoader& loader = *vok::imageLoaderInstance;
    std::ifstream manifest("/fixtures/manifest.txt");
    Tally tally;
    std::string name, file, expected, firstFile, firstExpected;
    while (manifest >> name >> file >> expected) {
        Surface surface(3, 3);
        const Status status = loader.ReadImage(surface, "/fixtures/" + file, nullptr);
        tally.Report(name, Compare(status, surface, expected));
        if (firstFile.empty() && expected != "fail") firstFile = file, firstExpected = expected;
    }
    if (!firstFile.empty()) CheckOtherWays(loader, tally, firstFile, firstExpected);
    Surface surface(3, 3);
    const Status missing = loader.ReadImage(surface, "/fixtures/no such file.png", nullptr);
    tally.Report("missing file", missing == Status::NotFound && surface.pixels.empty() ? "" : "not NotFound");
    std::printf("images: %d same, %d differ\n", tally.same, tally.differ);
    return 0;
}
