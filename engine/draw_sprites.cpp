#include <algorithm>
#include <cstdint>
#include <string>

#include "kestrum/kestrum.h"
#include "pixel_sink.h"

namespace vok {

namespace {

// Along one axis: the target pixels [first, end) that show region cells whose source
// pixels lie on the sheet. Region cell i (0 to count - 1) reads sheet pixel start + i, or
// start + count - 1 - i when flipped, and covers target pixels at + i * scale up to the
// next cell.
struct Axis {
    int64_t first = 0;
    int64_t end = 0;

    Axis(int64_t at, int64_t start, int64_t count, int64_t sheetSize, bool flipped, int64_t scale,
         int64_t targetSize) {
        const int64_t lo = std::max<int64_t>(flipped ? start + count - sheetSize : -start, 0);
        const int64_t hi = std::min<int64_t>(flipped ? start + count - 1 : sheetSize - 1 - start, count - 1);
        if (lo > hi) return;
        first = std::max<int64_t>(at + lo * scale, 0);
        end = std::max<int64_t>(std::min<int64_t>(at + (hi + 1) * scale, targetSize), first);
    }
};

// Stores a row of source pixels into [first, last) of a target row, from source column
// `column` on (moving by `step`), each pixel `scale` times, the first `part` times fewer.
void StoreRow(const Rgba* in, int64_t column, int64_t step, int64_t part, int64_t scale, Rgba* first, Rgba* last) {
    const int64_t count = last - first;
    if (scale == 1 && step > 0) {
        std::copy(in + column, in + column + count, first);
    } else if (scale == 1) {
        std::reverse_copy(in + column - count + 1, in + column + 1, first);
    } else {
        for (Rgba* at = first; at < last; column += step, part = 0) {
            const int64_t n = std::min<int64_t>(scale - part, last - at);
            std::fill_n(at, n, in[column]);
            at += n;
        }
    }
}

}  // namespace

void Kestrum::DrawSurface(int32_t x, int32_t y, const Surface& sprite, int32_t scale, Flip flip) {
    DrawPartialSurface(x, y, sprite, 0, 0, sprite.width, sprite.height, scale, flip);
}

void Kestrum::DrawPartialSurface(int32_t x, int32_t y, const Surface& sheet, int32_t sx, int32_t sy, int32_t w,
                                 int32_t h, int32_t scale, Flip flip) {
    const drawing::PixelSink sink = Sink();
    if (!sink.HasTarget() || scale < 1 || w <= 0 || h <= 0 || !drawing::HoldsItsPixels(sheet)) return;
    const bool flipX = (int32_t(flip) & int32_t(Flip::Horizontal)) != 0;
    const bool flipY = (int32_t(flip) & int32_t(Flip::Vertical)) != 0;
    const Axis columns(x, sx, w, sheet.width, flipX, scale, sink.Width());
    const Axis rows(y, sy, h, sheet.height, flipY, scale, sink.Height());
    if (columns.first == columns.end || rows.first == rows.end) return;

    // A surface drawn onto itself is read as it was before the call.
    Surface copy;
    const Surface* source = &sheet;
    if (&sheet == DrawTarget()) {
        copy = sheet;
        source = &copy;
    }
    const int64_t firstCell = (columns.first - x) / scale;
    const int64_t firstPart = (columns.first - x) % scale;
    const int64_t firstColumn = flipX ? int64_t(sx) + w - 1 - firstCell : int64_t(sx) + firstCell;
    const int64_t step = flipX ? -1 : 1;
    sink.WithPlot([&](auto plot) {
        for (int64_t ty = rows.first; ty < rows.end; ++ty) {
            const int64_t cell = (ty - y) / scale;
            const int64_t sourceRow = flipY ? int64_t(sy) + h - 1 - cell : int64_t(sy) + cell;
            const Rgba* in = source->pixels.data() + sourceRow * source->width;
            if (Rgba* out = sink.StoredRow(ty)) {
                // A scaled pixel's later rows are copies of its first.
                if (ty > rows.first && (ty - y) % scale != 0) {
                    const Rgba* above = sink.StoredRow(ty - 1);
                    std::copy(above + columns.first, above + columns.end, out + columns.first);
                } else {
                    StoreRow(in, firstColumn, step, firstPart, scale, out + columns.first, out + columns.end);
                }
                continue;
            }
            int64_t column = firstColumn;
            int64_t part = firstPart;
            for (int64_t tx = columns.first; tx < columns.end; ++tx) {
                plot(tx, ty, in[column]);
                if (++part == scale) {
                    part = 0;
                    column += step;
                }
            }
        }
    });
}

Status LoadSurface(const std::string& path, Surface& out) {
    if (!imageLoaderInstance) {
        out.pixels.clear();
        out.width = 0;
        out.height = 0;
        return Status::Failed;
    }
    return imageLoaderInstance->ReadImage(out, path, nullptr);
}

}  // namespace vok
