// Writes the web image test's files: each test image of image_fixtures.h (and two larger
// ones), and what the Linux loader makes of it, for image_probe to compare with what the
// browser's decoders make of it.
//   web_image_reference FOLDER
// FOLDER/manifest.txt has a line "NAME FILE EXPECTED" per image: EXPECTED is "fail", or
// the file holding the Linux loader's pixels: width and height as 32-bit little-endian
// numbers, then the RGBA bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "image_loader_sink.h"

namespace {

using vok::testing::Bytes;

struct Image {
    std::string name;
    std::string extension;
    Bytes bytes;
};

// A translucent gradient, where premultiplying alpha would lose colours.
Bytes TranslucentPng() {
    vok::testing::PngFixture fixture;
    fixture.width = 64;
    fixture.height = 64;
    fixture.colourType = 6;  // RGB with alpha
    for (uint32_t y = 0; y < fixture.height; ++y) {
        for (uint32_t x = 0; x < fixture.width; ++x) {
            fixture.rows.insert(fixture.rows.end(), {uint8_t(x * 4 + y), uint8_t(255 - y * 3), uint8_t(x * y),
                                                     uint8_t((x + 64 * y) % 256)});
        }
    }
    return EncodePng(fixture);
}

std::vector<Image> Images() {
    std::vector<Image> images;
    for (const auto& c : vok::testing::PngCases()) images.push_back({"png_" + c.name, ".png", c.bytes});
    for (const auto& c : vok::testing::JpegCases())
        images.push_back({"jpeg_" + c.name, ".jpg", vok::testing::EncodeJpeg(c.fixture)});
    for (const auto& c : vok::testing::BadCases()) images.push_back({"bad_" + c.name, ".bin", c.bytes});
    images.push_back({"png_translucent_gradient", ".png", TranslucentPng()});
    images.push_back({"jpeg_large_subsampled", ".jpg", vok::testing::EncodeJpeg(vok::testing::PatternJpeg(96, 64, 3))});
    return images;
}

void Put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::ofstream manifest(folder / "manifest.txt");
    vok::ImageLoader_Sink loader(&KestrumDecodePng, &KestrumDecodeJpeg);
    for (const Image& image : Images()) {
        const std::string file = image.name + image.extension;
        vok::testing::WriteFile((folder / file).string(), image.bytes);
        vok::Surface surface;
        std::string expected = "fail";
        if (loader.ReadImageFromMemory(surface, image.bytes.data(), image.bytes.size()) == vok::Status::Succeeded) {
            expected = image.name + ".rgba";
            Bytes pixels;
            Put32(pixels, uint32_t(surface.width));
            Put32(pixels, uint32_t(surface.height));
            for (const vok::Rgba& p : surface.pixels) pixels.insert(pixels.end(), {p.r, p.g, p.b, p.a});
            vok::testing::WriteFile((folder / expected).string(), pixels);
        }
        manifest << image.name << ' ' << file << ' ' << expected << '\n';
    }
    return manifest ? 0 : 1;
}
