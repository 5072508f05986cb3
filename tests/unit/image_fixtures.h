#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "kestrum/surface.h"

namespace vok::testing {

using Bytes = std::vector<uint8_t>;

// A PNG to write: rows are given packed as they are stored (before filtering).
struct PngFixture {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = 0;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    Bytes rows;                  // height rows of packed samples, 16-bit samples big-endian
    Bytes palette;               // r, g, b triples, for palette images
    Bytes transparency;          // tRNS: alpha per palette entry, or one 16-bit grey / r, g, b key
};
Bytes EncodePng(const PngFixture& fixture);

// A JPEG to write with libjpeg: its size, colour layout, coding and samples.
struct JpegFixture {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK
    // For 4 components: the file's colour space (JCS_CMYK or JCS_YCCK), every component at
    // full resolution, and whether an Adobe marker says the samples are inverted.
    J_COLOR_SPACE stored = JCS_CMYK;
    bool adobeMarker = true;
    int quality = 95;
    bool progressive = false;
    bool arithmetic = false;            // arithmetic instead of Huffman coding
    int restartRows = 0;                // a restart marker every this many MCU rows
    std::vector<jpeg_scan_info> scans;  // a scan script of our own, if not empty
    Bytes samples;                      // width x height x components
};
Bytes EncodeJpeg(const JpegFixture& fixture);

// A JPEG whose samples are a smooth pattern, `components` 1 or 3.
JpegFixture PatternJpeg(uint32_t width, uint32_t height, int components);

// A CMYK or YCCK JPEG of 8 x 8 blocks, each one flat colour, so that the lossy coding
// changes no sample by more than 1; with the colour each block must decode to.
struct CmykCase {
    std::string name;
    JpegFixture fixture;
    std::vector<Rgba> expected;  // per pixel
};
std::vector<CmykCase> CmykCases();

// The 2 x 1 image of opaque red and half-transparent blue.
Bytes RedAndBluePng();

// A copy whose header claims another size (the pixel data is left as it is).
Bytes WithPngSize(Bytes png, uint32_t width, uint32_t height);
Bytes WithJpegSize(Bytes jpeg, uint16_t width, uint16_t height);

// A valid progressive script of `count` scans (2 to 190): the DC scan, then one scan per
// AC coefficient and component.
std::vector<jpeg_scan_info> SingleCoefficientScans(int count);

// Images that decode, with the pixels they must give.
struct PngCase {
    std::string name;
    Bytes bytes;
    std::vector<Rgba> expected;
    uint32_t width = 0;
};
std::vector<PngCase> PngCases();

struct JpegCase {
    std::string name;
    JpegFixture fixture;
};
std::vector<JpegCase> JpegCases();

// Damaged, truncated, hostile or non-image bytes, each of which must fail.
struct BadCase {
    std::string name;
    Bytes bytes;
};
std::vector<BadCase> BadCases();

void WriteFile(const std::string& path, const Bytes& bytes);

std::string LittleEndian(uint32_t value, int bytes);
std::string BigEndian(uint32_t value, int bytes);

// Files of the other formats whose header the front half reads, with no real pixel data:
// a GIF canvas and its frames (width, height each); a BMP (rows run downwards when the
// height is negative); a TIFF whose width is a SHORT (type 3) or a LONG (4); an icon of
// two entries, a PNG and a bitmap (whose height counts its mask too).
Bytes GifBytes(uint32_t width, uint32_t height, const std::vector<std::pair<uint32_t, uint32_t>>& frames);
Bytes BmpBytes(int32_t width, int32_t height);
Bytes TiffBytes(bool bigEndian, uint32_t widthType, uint32_t width, uint32_t height);
Bytes IcoBytes(const Bytes& png, int32_t bitmapWidth, int32_t bitmapHeight);

// Seeds of those formats, within the limits and over them.
std::vector<BadCase> HeaderSeeds();

// Large images written row by row, so that making them costs a row of memory: an RGBA
// PNG (fast compression) and a baseline colour JPEG of a smooth pattern.
void WriteLargePng(const std::string& path, uint32_t width, uint32_t height, bool interlaced);
void WriteLargeJpeg(const std::string& path, uint32_t width, uint32_t height);

}  // namespace vok::testing
