/*
 * Builds the image bytes that the image tests decode, along with the pixels they should give.
 * EncodePng and EncodeJpeg turn a fixture struct into a file in memory through libpng and libjpeg,
 * and the case functions fill such fixtures by hand. Many bad cases start from a good file that is
 * then cut, damaged or given a new size in its header. WriteLargePng and WriteLargeJpeg write to
 * disk row by row instead. GIF, BMP, TIFF and ICO are joined field by field from number strings.
 */
#include "image_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <png.h>
#include <zlib.h>

// libpng and libjpeg abort or exit on an error here: these encoders only see valid fixtures.
namespace vok::testing {

namespace {

// libpng calls this many times for one image, and each call adds to the end of the vector that
// EncodePng passed as the io pointer.
void AppendToBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

int Channels(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette
    }
}

// For a palette image the transparency bytes are one alpha per palette entry. Otherwise they are
// big-endian 16-bit samples of the one transparent colour, 2 bytes for grey and 6 for RGB: 0, 4,
// 0, 5, 0, 6 makes (4, 5, 6) clear.
void SetTransparency(png_structp png, png_infop info, const PngFixture& fixture) {
    if (fixture.transparency.empty()) return;
    if (fixture.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS(png, info, fixture.transparency.data(), int(fixture.transparency.size()), nullptr);
        return;
    }
    png_color_16 key{};
    auto sample = [&](std::size_t i) { return png_uint_16(fixture.transparency[2 * i] << 8 | fixture.transparency[2 * i + 1]); };
    if (fixture.colourType == PNG_COLOR_TYPE_GRAY) {
        key.gray = sample(0);
    } else {
        key.red = sample(0);
        key.green = sample(1);
        key.blue = sample(2);
    }
    png_set_tRNS(png, info, nullptr, 0, &key);
}

uint32_t ReadBigEndian32(const Bytes& bytes, std::size_t at) {
    // The casts come before the shifts, since a byte promotes to int and one of 128 or more
    // shifted by 24 would not fit.
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

void WriteBigEndian32(Bytes& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

}  // namespace

Bytes EncodePng(const PngFixture& fixture) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToBytes, Flush);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colourType,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (fixture.colourType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> colours;
        for (std::size_t i = 0; i + 2 < fixture.palette.size(); i += 3) {
            colours.push_back(png_color{fixture.palette[i], fixture.palette[i + 1], fixture.palette[i + 2]});
        }
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    }
    SetTransparency(png, info, fixture);
    // Writes the palette and transparency chunks too, so both have to be set by now; they must
    // stand before the image data.
    png_write_info(png, info);
    // Bits are rounded up to whole bytes: three palette pixels of 2 bits need (3 * 1 * 2 + 7) / 8
    // = 1 byte, and two RGBA pixels of 16 bits need 16. The fixture's rows must hold height times
    // this many bytes.
    const std::size_t stride = (std::size_t(fixture.width) * Channels(fixture.colourType) * fixture.bitDepth + 7) / 8;
    std::vector<png_bytep> rows;
    Bytes samples = fixture.rows;
    for (uint32_t y = 0; y < fixture.height; ++y) rows.push_back(samples.data() + y * stride);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes EncodeJpeg(const JpegFixture& fixture) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler is set before jpeg_create_compress because creating the object can already
    // report errors.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = fixture.width;
    cinfo.image_height = fixture.height;
    cinfo.input_components = fixture.components;
    cinfo.in_color_space = fixture.components == 1 ? JCS_GRAYSCALE : fixture.components == 4 ? JCS_CMYK : JCS_RGB;
    // Reads in_color_space, so that is set first. It also resets the coding options, so the
    // fixture's choices follow it.
    jpeg_set_defaults(&cinfo);
    if (fixture.components == 4) {
        // jpeg_set_colorspace turns the Adobe marker on for CMYK and YCCK and gives the colour
        // planes of YCCK half resolution. The sampling factors and the marker flag therefore have
        // to be set after it.
        jpeg_set_colorspace(&cinfo, fixture.stored);
        for (int c = 0; c < 4; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        cinfo.write_Adobe_marker = fixture.adobeMarker ? TRUE : FALSE;
    }
    jpeg_set_quality(&cinfo, fixture.quality, TRUE);
    if (fixture.progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = fixture.restartRows;
    cinfo.arith_code = fixture.arithmetic ? TRUE : FALSE;
    // A script given here replaces the one from jpeg_simple_progression. libjpeg keeps only a
    // pointer to it, so the fixture has to live until compression ends.
    if (!fixture.scans.empty()) {
        cinfo.scan_info = fixture.scans.data();
        cinfo.num_scans = int(fixture.scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t(fixture.width) * fixture.components;
    Bytes samples = fixture.samples;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = samples.data() + cinfo.next_scanline * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer and size are final only after jpeg_finish_compress. libjpeg allocated the buffer
    // and jpeg_destroy_compress leaves it to the caller, so it is copied out and then freed.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Each sample is a slanted ramp, shifted by 60 per component, and wraps at 256. In a 32 by 16 RGB
// image the highest is 31 * 3 + 15 * 2 + 2 * 60 = 243, so nothing wraps there.
JpegFixture PatternJpeg(uint32_t width, uint32_t height, int components) {
    JpegFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.components = components;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) fixture.samples.push_back(uint8_t(x * 3 + y * 2 + uint32_t(c) * 60));
        }
    }
    return fixture;
}

Bytes RedAndBluePng() {
    PngFixture fixture;
    fixture.width = 2;
    fixture.height = 1;
    fixture.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    fixture.rows = {255, 0, 0, 255, 0, 0, 255, 128};
    return EncodePng(fixture);
}

// Changes the header alone, so the image can promise far more pixels than its data holds. The
// checksum covers type and data, 4 + 13 bytes from offset 12, and is made anew at 16 + 13 = 29;
// with a stale one a decoder could fail before it looks at the size.
Bytes WithPngSize(Bytes png, uint32_t width, uint32_t height) {
    // IHDR is the first chunk: length at 8, type at 12, width at 16, height at 20, CRC at 29.
    WriteBigEndian32(png, 16, width);
    WriteBigEndian32(png, 20, height);
    const uint32_t length = ReadBigEndian32(png, 8);
    WriteBigEndian32(png, 16 + length, uint32_t(crc32(0, png.data() + 12, 4 + length)));
    return png;
}

// Finds the first frame marker from 0xFFC0 to 0xFFC2 behind the two start bytes and overwrites the
// size in it, height before width. Arithmetic-coded files use frame markers outside this range.
Bytes WithJpegSize(Bytes jpeg, uint16_t width, uint16_t height) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        const bool frame = jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2;
        if (!frame) continue;
        // Marker, length (2), precision (1), height (2), width (2).
        jpeg[i + 5] = uint8_t(height >> 8);
        jpeg[i + 6] = uint8_t(height);
        jpeg[i + 7] = uint8_t(width >> 8);
        jpeg[i + 8] = uint8_t(width);
        return jpeg;
    }
    throw std::runtime_error("no frame header");
}

// The first scan holds the DC values of all three components, which a progressive file needs. Each
// later scan carries one AC coefficient of one component. For a count of 100, component 0 gets 63
// of them and component 1 the other 36; the most it can make is 1 + 3 * 63 = 190.
std::vector<jpeg_scan_info> SingleCoefficientScans(int count) {
    std::vector<jpeg_scan_info> scans;
    scans.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int component = 0; component < 3; ++component) {
        for (int k = 1; k < 64 && int(scans.size()) < count; ++k) {
            scans.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, k, k, 0, 0});
        }
    }
    return scans;
}

namespace {

PngCase Png(std::string name, uint32_t width, uint32_t height, int colourType, int bitDepth, Bytes rows,
            std::vector<Rgba> expected) {
    PngFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.colourType = colourType;
    fixture.bitDepth = bitDepth;
    fixture.rows = std::move(rows);
    return PngCase{std::move(name), EncodePng(fixture), std::move(expected), width};
}

// In pairs of bits 0x18 is 00 01 10 00, the three indices and two bits of padding. Transparency
// has two entries for three colours, so index 1 is clear and index 2, which has none, stays
// opaque.
PngCase PaletteWithTransparency() {
    PngFixture fixture;
    fixture.width = 3;
    fixture.height = 1;
    fixture.colourType = PNG_COLOR_TYPE_PALETTE;
    fixture.bitDepth = 2;
    fixture.rows = {0x18};  // indices 0, 1, 2
    fixture.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    fixture.transparency = {255, 0};
    return PngCase{"palette_trns", EncodePng(fixture), {{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 255}}, 3};
}

PngCase ColourKey() {
    PngFixture fixture;
    fixture.width = 2;
    fixture.height = 1;
    fixture.colourType = PNG_COLOR_TYPE_RGB;
    fixture.rows = {1, 2, 3, 4, 5, 6};
    fixture.transparency = {0, 4, 0, 5, 0, 6};
    return PngCase{"rgb_colour_key", EncodePng(fixture), {{1, 2, 3, 255}, {4, 5, 6, 0}}, 2};
}

// No two pixels are equal, so one that the passes put in the wrong place shows. With 3 rows the
// third Adam7 pass, which starts at row 4, has no pixels.
PngCase Interlaced() {
    PngFixture fixture;
    fixture.width = 5;
    fixture.height = 3;
    fixture.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    fixture.interlaced = true;
    std::vector<Rgba> expected;
    for (uint8_t y = 0; y < 3; ++y) {
        for (uint8_t x = 0; x < 5; ++x) {
            const Rgba pixel(uint8_t(x * 40), uint8_t(y * 80), uint8_t(x + y), uint8_t(200 + x));
            fixture.rows.insert(fixture.rows.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
            expected.push_back(pixel);
        }
    }
    return PngCase{"interlaced", EncodePng(fixture), expected, 5};
}

Bytes FirstHalf(const Bytes& bytes) { return Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2); }

// Flips a byte inside the first IDAT chunk's data, so its checksum no longer matches.
Bytes DamagedIdat(Bytes png) {
    for (std::size_t i = 8; i + 8 < png.size(); ++i) {
        if (png[i] == 'I' && png[i + 1] == 'D' && png[i + 2] == 'A' && png[i + 3] == 'T') {
            // The data begins at i + 4 with two zlib header bytes, so i + 6 hits the compressed
            // stream behind them.
            png[i + 6] ^= 0x55;
            return png;
        }
    }
    throw std::runtime_error("no IDAT");
}

}  // namespace

// Expected pixels are 8-bit RGBA whatever the file holds: grey goes to all three colours, and
// alpha is 255 where the file has none. 0xA0 begins with the bits 1010, so the 1-bit row reads
// white, black, white, black. In 16 bits 0x1234 is 4660, and 4660 / 257 = 18.1 gives 18.
std::vector<PngCase> PngCases() {
    return {
        Png("red_blue", 2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 0, 0, 255, 0, 0, 255, 128},
            {{255, 0, 0, 255}, {0, 0, 255, 128}}),
        Png("rgb", 2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}, {{10, 20, 30, 255}, {40, 50, 60, 255}}),
        Png("grey", 3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255},
            {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}),
        Png("grey_alpha", 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 50}, {{100, 100, 100, 50}}),
        Png("grey_1bit", 4, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0},
            {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}),
        // 16-bit samples are scaled to 8 bits with rounding: v / 257.
        Png("rgba_16bit", 2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16,
            {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF, 0x12, 0x34, 0x40, 0x40, 0x01, 0x01, 0x7F, 0x7F},
            {{255, 0, 128, 255}, {18, 64, 1, 127}}),
        PaletteWithTransparency(),
        ColourKey(),
        Interlaced(),
    };
}

std::vector<JpegCase> JpegCases() {
    std::vector<JpegCase> cases = {
        {"baseline", PatternJpeg(16, 8, 3)},
        {"grey", PatternJpeg(16, 8, 1)},
        {"odd_size", PatternJpeg(13, 7, 3)},
        {"progressive", PatternJpeg(24, 16, 3)},
        {"hundred_scans", PatternJpeg(16, 16, 3)},
        {"restart_markers", PatternJpeg(32, 16, 3)},
        {"arithmetic", PatternJpeg(16, 16, 3)},
    };
    // These numbers are places in the list above, so a case added in the middle means changing
    // them.
    cases[6].fixture.arithmetic = true;
    cases[3].fixture.progressive = true;
    // 100 scans count as good here, while BadCases has the same image with 101.
    cases[4].fixture.scans = SingleCoefficientScans(100);
    cases[5].fixture.restartRows = 1;
    return cases;
}

namespace {

// Rounded a * b / 255.
uint8_t Scale(int a, int b) { return uint8_t((a * b + 127) / 255); }

// Adobe files store 255 - ink; the same colour written without the marker stores the ink.
CmykCase Cmyk(std::string name, J_COLOR_SPACE stored, bool adobeMarker) {
    // Stored as 255 - ink: no ink, full black, each ink alone, and mixtures.
    static const uint8_t blocks[][4] = {
        {255, 255, 255, 255}, {255, 255, 255, 0}, {0, 255, 255, 255}, {255, 0, 255, 255},
        {255, 255, 0, 255},   {200, 100, 50, 180}, {30, 220, 140, 90},  {128, 64, 255, 10},
    };
    // Eight colours in two rows of four, each filling a whole 8 by 8 block, so the transform finds
    // no edge inside a block to blur. Pixel (17, 9) takes colour 1 * 4 + 2 = 6.
    const uint32_t columns = 4;
    CmykCase c{std::move(name), {}, {}};
    c.fixture.width = columns * 8;
    c.fixture.height = 16;
    c.fixture.components = 4;
    c.fixture.quality = 100;
    c.fixture.stored = stored;
    c.fixture.adobeMarker = adobeMarker;
    for (uint32_t y = 0; y < c.fixture.height; ++y) {
        for (uint32_t x = 0; x < c.fixture.width; ++x) {
            const uint8_t* inverted = blocks[(y / 8) * columns + x / 8];
            for (int i = 0; i < 4; ++i) {
                c.fixture.samples.push_back(adobeMarker ? inverted[i] : uint8_t(255 - inverted[i]));
            }
            const int k = inverted[3];
            // Each colour is dimmed by black: {200, 100, 50, 180} gives (141, 71, 35), as 200 *
            // 180 / 255 = 141.2. How the file stores its ink makes no difference to this.
            c.expected.emplace_back(Scale(inverted[0], k), Scale(inverted[1], k), Scale(inverted[2], k));
        }
    }
    return c;
}

}  // namespace

std::vector<CmykCase> CmykCases() {
    return {
        Cmyk("cmyk_adobe", JCS_CMYK, true),
        Cmyk("ycck_adobe", JCS_YCCK, true),
        Cmyk("cmyk_without_adobe_marker", JCS_CMYK, false),
    };
}

// The sizes lie around two bounds: 16385 is one more than the side of 16384 used beside it, and
// 16384 by 16384 is 2^28 pixels. The files of 16384 by 4096, 2^26 pixels, have only a tiny image's
// data behind that header.
std::vector<BadCase> BadCases() {
    const Bytes png = RedAndBluePng();
    const Bytes jpeg = EncodeJpeg(PatternJpeg(16, 16, 3));
    const Bytes progressive = [] {
        JpegFixture fixture = PatternJpeg(16, 16, 3);
        fixture.progressive = true;
        return EncodeJpeg(fixture);
    }();
    PngFixture interlaced;
    interlaced.width = 2;
    interlaced.height = 1;
    interlaced.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    interlaced.interlaced = true;
    interlaced.rows = {255, 0, 0, 255, 0, 0, 255, 128};
    JpegFixture manyScans = PatternJpeg(16, 16, 3);
    manyScans.scans = SingleCoefficientScans(101);
    const std::string text = "just some text, not an image\n";
    return {
        {"text", Bytes(text.begin(), text.end())},
        {"empty", {}},
        {"png_signature_only", Bytes(png.begin(), png.begin() + 8)},
        {"jpeg_start_only", {0xFF, 0xD8, 0xFF}},
        {"png_truncated", FirstHalf(png)},
        {"png_damaged_idat", DamagedIdat(png)},
        {"jpeg_truncated", FirstHalf(jpeg)},
        {"jpeg_progressive_truncated", FirstHalf(progressive)},
        {"jpeg_101_scans", EncodeJpeg(manyScans)},
        {"png_too_wide", WithPngSize(png, 16385, 1)},
        {"png_too_many_pixels", WithPngSize(png, 16384, 16384)},
        {"png_at_cap_without_data", WithPngSize(png, 16384, 4096)},
        {"png_interlaced_at_cap_without_data", WithPngSize(EncodePng(interlaced), 16384, 4096)},
        {"jpeg_too_wide", WithJpegSize(jpeg, 16385, 8)},
        {"jpeg_too_many_pixels", WithJpegSize(jpeg, 16384, 16384)},
        {"jpeg_at_cap_without_data", WithJpegSize(jpeg, 16384, 4096)},
        {"jpeg_progressive_at_cap_without_data", WithJpegSize(progressive, 16384, 4096)},
    };
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

namespace {

// A smooth pattern that compresses well: sample c of pixel (x, y).
uint8_t PatternSample(uint32_t x, uint32_t y, int c) { return uint8_t(x * (c + 1) + y * (3 - c)); }

}  // namespace

// Holds a single row in memory whatever the height, so large images need not be built whole.
void WriteLargePng(const std::string& path, uint32_t width, uint32_t height, bool interlaced) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Each pass of an interlaced image asks for every row again and takes the pixels it needs.
    Bytes row(std::size_t(width) * 4);
    // Gives 7 for Adam7 and 1 otherwise; the one row buffer is filled again for each row of each
    // pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) row[x * 4 + c] = PatternSample(x, y, c);
                row[x * 4 + 3] = 255;
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void WriteLargeJpeg(const std::string& path, uint32_t width, uint32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(std::size_t(width) * 3);
    // next_scanline is also the y of the pattern, since jpeg_write_scanlines adds one to it for
    // each row.
    while (cinfo.next_scanline < height) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = PatternSample(x, cinfo.next_scanline, c);
        }
        JSAMPROW samples = row.data();
        jpeg_write_scanlines(&cinfo, &samples, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// Lowest byte first, and bits beyond the count are dropped: 300 in 2 bytes is 0x2C 0x01.
std::string LittleEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i));
    return out;
}

std::string BigEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char(value >> (8 * i));
    return out;
}

namespace {

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// 4 + 4 + 4 + 2 + 2 + 24 makes the 40 bytes stated at its start. A negative height is stored as
// two's complement and means rows from the top down.
std::string BitmapHeader(int32_t width, int32_t height) {
    return LittleEndian(40, 4) + LittleEndian(uint32_t(width), 4) + LittleEndian(uint32_t(height), 4) +
           LittleEndian(1, 2) + LittleEndian(32, 2) + std::string(24, '\0');
}

}  // namespace

// Canvas and frame sizes are independent, so a frame can be larger than the canvas. Strings with
// zero bytes in them are given a length, as a plain literal would end at the first zero.
Bytes GifBytes(uint32_t width, uint32_t height, const std::vector<std::pair<uint32_t, uint32_t>>& frames) {
    // A global colour table of two entries, then a graphic control extension.
    std::string out = "GIF89a" + LittleEndian(width, 2) + LittleEndian(height, 2) + std::string("\x80\0\0", 3) +
                      std::string(6, '\0');
    out += "\x21\xF9\x04" + std::string(4, '\0') + std::string(1, '\0');
    for (const auto& [w, h] : frames) {
        out += "\x2C" + LittleEndian(0, 2) + LittleEndian(0, 2) + LittleEndian(w, 2) + LittleEndian(h, 2) +
               std::string(1, '\0');
        out += std::string("\x02\x02\x44\x01\0", 5);  // code size 2, one sub-block of 2 bytes
    }
    return Of(out + ";");
}

Bytes BmpBytes(int32_t width, int32_t height) { return Of("BM" + std::string(12, '\0') + BitmapHeader(width, height)); }

// One directory at offset 8 with three entries of 12 bytes; an added entry must raise the count
// and keep the tags ascending. Width can be a SHORT (3) or a LONG (4): as a big-endian SHORT,
// 20000 is 0x4E 0x20 and two zero bytes.
Bytes TiffBytes(bool bigEndian, uint32_t widthType, uint32_t width, uint32_t height) {
    const auto number = [&](uint32_t value, int bytes) {
        return bigEndian ? BigEndian(value, bytes) : LittleEndian(value, bytes);
    };
    // A SHORT value is left-justified in its four bytes.
    const auto value = [&](uint32_t type, uint32_t v) {
        return type == 3 ? number(v, 2) + std::string(2, '\0') : number(v, 4);
    };
    std::string out = std::string(bigEndian ? "MM\0*" : "II*\0", 4) + number(8, 4) + number(3, 2);
    out += number(254, 2) + number(4, 2) + number(1, 4) + number(0, 4);
    out += number(256, 2) + number(widthType, 2) + number(1, 4) + value(widthType, width);
    out += number(257, 2) + number(3, 2) + number(1, 4) + value(3, height);
    return Of(out + number(0, 4));
}

Bytes IcoBytes(const Bytes& png, int32_t bitmapWidth, int32_t bitmapHeight) {
    // 6 header bytes and two entries of 16 put the PNG at 38, with the bitmap header right behind
    // it. The entries' own size bytes stay zero, so the sizes stand in the images alone. The
    // bitmap's height counts colour and mask rows together: 16 by 32 is a 16 by 16 icon.
    const uint32_t first = 6 + 2 * 16;
    std::string out = std::string("\0\0\1\0", 4) + LittleEndian(2, 2);
    out += std::string(8, '\0') + LittleEndian(uint32_t(png.size()), 4) + LittleEndian(first, 4);
    out += std::string(8, '\0') + LittleEndian(40, 4) + LittleEndian(first + uint32_t(png.size()), 4);
    return Of(out + std::string(png.begin(), png.end()) + BitmapHeader(bitmapWidth, bitmapHeight));
}

// Pairs good headers with oversized ones. In the second GIF the canvas and first frame are small
// and just the last frame, 16385 high, is too large.
std::vector<BadCase> HeaderSeeds() {
    const Bytes png = RedAndBluePng();
    return {
        {"gif.gif", GifBytes(10, 20, {{8, 5}, {4, 16}})},
        {"gif_frame_too_high.gif", GifBytes(10, 20, {{8, 5}, {4, 16385}})},
        {"bmp.bmp", BmpBytes(7, -9)},
        {"bmp_too_many_pixels.bmp", BmpBytes(16384, 16384)},
        {"tiff_little_endian.tif", TiffBytes(false, 4, 700, 300)},
        {"tiff_big_endian_too_wide.tif", TiffBytes(true, 3, 20000, 3)},
        {"ico.ico", IcoBytes(png, 16, 32)},
        {"ico_png_too_wide.ico", IcoBytes(WithPngSize(png, 20000, 3), 16, 32)},
    };
}

}  // namespace vok::testing
