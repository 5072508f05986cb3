#include "window_composer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "tint.h"

namespace vok {

namespace composer {

uint8_t BlendMultiply(uint8_t a, uint8_t b) {
    const uint32_t ab = uint32_t(a) * b;
    return uint8_t((ab + (ab >> 8) + 128) >> 8);
}

namespace {

uint8_t Saturate(uint32_t v) { return uint8_t(std::min<uint32_t>(v, 255)); }

// source * sourceFactor + destination * destinationFactor, one channel.
uint8_t Combine(uint8_t source, uint8_t sourceFactor, uint8_t destination, uint8_t destinationFactor) {
    return Saturate(uint32_t(BlendMultiply(source, sourceFactor)) + BlendMultiply(destination, destinationFactor));
}

}  // namespace

Rgba Blend(Rgba s, Rgba d, BlendMode mode) {
    const uint8_t a = s.a;
    const uint8_t inverse = uint8_t(255 - a);
    switch (mode) {
    case BlendMode::Add:  // source alpha, one
        return Rgba(Combine(s.r, a, d.r, 255), Combine(s.g, a, d.g, 255), Combine(s.b, a, d.b, 255), 255);
    case BlendMode::Multiply:  // destination colour, one minus source alpha
        return Rgba(Combine(s.r, d.r, d.r, inverse), Combine(s.g, d.g, d.g, inverse), Combine(s.b, d.b, d.b, inverse),
                    255);
    case BlendMode::Mask:  // zero, source alpha
        return Rgba(BlendMultiply(d.r, a), BlendMultiply(d.g, a), BlendMultiply(d.b, a), 255);
    case BlendMode::InverseAlpha:  // one minus source alpha, source alpha
        return Rgba(Combine(s.r, inverse, d.r, a), Combine(s.g, inverse, d.g, a), Combine(s.b, inverse, d.b, a), 255);
    case BlendMode::Alpha:
    case BlendMode::Outline:
    case BlendMode::Skip:
        break;
    }
    return Rgba(Combine(s.r, a, d.r, inverse), Combine(s.g, a, d.g, inverse), Combine(s.b, a, d.b, inverse), 255);
}

}  // namespace composer

namespace {

// Sub-pixel precision of the rasteriser's vertex positions: 8 bits, as llvmpipe's.
constexpr float kSubpixels = 256.0f;

// The texel of a clamped or repeated texture at integer index i of a size.
int32_t WrapIndex(int32_t i, int32_t size, bool clamped) {
    if (clamped) return std::clamp(i, 0, size - 1);
    const int32_t m = i % size;
    return m < 0 ? m + size : m;
}

// Float to int by floor, safe for any value (coordinates can be hostile).
int32_t FloorToInt(float v) {
    if (!(v == v)) return 0;
    const float f = std::floor(v);
    if (f >= 2147483520.0f) return 2147483520;
    if (f <= -2147483520.0f) return -2147483520;
    return int32_t(f);
}

Rgba TexelAt(const Surface& image, int32_t x, int32_t y) {
    return image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
}

// A texel at (x, y), or for linear sampling of a clamped texture outside it the border:
// OpenGL 1.0's clamp mixes the edge texels with transparent black.
std::array<float, 4> TexelOrBorder(const Surface& image, int32_t x, int32_t y, bool clamped) {
    if (clamped && (x < 0 || x >= image.width || y < 0 || y >= image.height)) return {0.0f, 0.0f, 0.0f, 0.0f};
    const Rgba t = TexelAt(image, WrapIndex(x, image.width, false), WrapIndex(y, image.height, false));
    return {float(t.r) / 255.0f, float(t.g) / 255.0f, float(t.b) / 255.0f, float(t.a) / 255.0f};
}

float Mix(float a, float b, float weight) { return a + (b - a) * weight; }

// Linear sampling in floats, as llvmpipe filters 8-bit textures: the coordinate clamped to
// 0..1 (when clamped), the four texels around it mixed by their distances.
std::array<float, 4> SampleLinear(const ComposerTexture& texture, float u, float v) {
    const Surface& image = *texture.image;
    if (texture.clamped) {
        u = std::clamp(u, 0.0f, 1.0f);
        v = std::clamp(v, 0.0f, 1.0f);
    }
    const float fu = u * float(image.width) - 0.5f, fv = v * float(image.height) - 0.5f;
    const int32_t x0 = FloorToInt(fu), y0 = FloorToInt(fv);
    const float wx = fu - std::floor(fu), wy = fv - std::floor(fv);
    const std::array<float, 4> t00 = TexelOrBorder(image, x0, y0, texture.clamped);
    const std::array<float, 4> t10 = TexelOrBorder(image, x0 + 1, y0, texture.clamped);
    const std::array<float, 4> t01 = TexelOrBorder(image, x0, y0 + 1, texture.clamped);
    const std::array<float, 4> t11 = TexelOrBorder(image, x0 + 1, y0 + 1, texture.clamped);
    std::array<float, 4> mixed{};
    for (std::size_t c = 0; c < 4; ++c) mixed[c] = Mix(Mix(t00[c], t10[c], wx), Mix(t01[c], t11[c], wx), wy);
    return mixed;
}

// A float colour channel to 8 bits as llvmpipe converts it: scaled by 255/256 in float,
// then rounded to a 256th (to even).
uint8_t FloatToUnorm8(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return uint8_t(std::nearbyint((v * 0.99609375f) * 256.0f));
}

Rgba Sample(const ComposerTexture& texture, float u, float v) {
    const Surface& image = *texture.image;
    const float w = float(image.width), h = float(image.height);
    const int32_t x = WrapIndex(FloorToInt(u * w), image.width, texture.clamped);
    const int32_t y = WrapIndex(FloorToInt(v * h), image.height, texture.clamped);
    return TexelAt(image, x, y);
}

// A colour channel from an interpolated value in 0..1: round to nearest (even), clamped.
uint8_t ToUnorm8(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 1.0) return 255;
    return uint8_t(std::nearbyint(float(v) * 255.0f));
}

bool HasImage(const ComposerTexture& texture) {
    return texture.image != nullptr && texture.image->width > 0 && texture.image->height > 0 &&
           texture.image->pixels.size() == std::size_t(texture.image->width) * std::size_t(texture.image->height);
}

// Which pixel centres exactly on an edge belong to the polygon, by the signs of the edge's
// outward normal in window rows (y down). Measured on Mesa's llvmpipe: vertical edges on
// the left, horizontal edges at the bottom of the window, and slanted edges facing the top
// of the window keep their centres. Each direction and its opposite differ, so two
// polygons that share an edge never both draw a centre on it.
bool KeepsCentresOnEdge(int64_t normalX, int64_t normalY) {
    if (normalY == 0) return normalX < 0;
    if (normalX == 0) return normalY > 0;
    return normalY < 0;
}

}  // namespace

struct WindowComposer::Vertex {
    float x = 0.0f, y = 0.0f;  // window pixels, y down from the top row
    int64_t fixedX = 0, fixedY = 0;  // pixel centres at whole units, in 1/256 pixel
    double s = 0.0, t = 0.0, q = 1.0;
    double r = 1.0, g = 1.0, b = 1.0, a = 1.0;
};

void WindowComposer::Begin(Surface& picture, Int2 size, Rgba colour) const {
    const int32_t w = std::max(size.x, 0), h = std::max(size.y, 0);
    colour.a = 255;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(std::size_t(w) * std::size_t(h), colour);
}

void WindowComposer::SetViewport(const Int2& origin, const Int2& extent) {
    viewOrigin = origin;
    viewExtent = extent;
}

// Mesa's viewport transform for a window (rows counted down from the top), in floats.
WindowComposer::Vertex WindowComposer::ToWindow(const DecalDraw& draw, uint32_t i, int32_t pictureHeight) const {
    const float scaleX = float(viewExtent.x) * 0.5f;
    const float translateX = float(viewOrigin.x) + scaleX;
    const float halfHeight = float(viewExtent.y) * 0.5f;
    const float scaleY = -halfHeight;
    const float translateY = float(pictureHeight) - (float(viewOrigin.y) + halfHeight);
    Vertex v;
    const Float2 p = draw.positions[i];
    const float px = p.x * scaleX;
    const float py = p.y * scaleY;
    v.x = px + translateX;
    v.y = py + translateY;
    // Vertices are snapped to sub-pixels with pixel centres at whole values (round to even).
    const float sx = (v.x - 0.5f) * kSubpixels, sy = (v.y - 0.5f) * kSubpixels;
    // Far beyond any window; keeps the edge products inside 64 bits.
    const float limit = 1073741824.0f;
    v.fixedX = std::isfinite(sx) ? int64_t(std::nearbyint(std::clamp(sx, -limit, limit))) : 0;
    v.fixedY = std::isfinite(sy) ? int64_t(std::nearbyint(std::clamp(sy, -limit, limit))) : 0;
    if (i < draw.texCoords.size()) {
        v.s = draw.texCoords[i].x;
        v.t = draw.texCoords[i].y;
    }
    if (i < draw.wValues.size()) v.q = draw.wValues[i];
    if (i < draw.tints.size()) {
        const Rgba c = draw.tints[i];
        v.r = double(float(c.r) / 255.0f);
        v.g = double(float(c.g) / 255.0f);
        v.b = double(float(c.b) / 255.0f);
        v.a = double(float(c.a) / 255.0f);
    }
    return v;
}

void WindowComposer::Draw(Surface& picture, const DecalDraw& draw, const ComposerTexture& texture) const {
    if (draw.blendMode == BlendMode::Skip) return;
    const uint32_t count = std::min<uint32_t>(
        draw.pointCount, uint32_t(std::min(draw.positions.size(), std::size_t(UINT32_MAX))));
    if (count == 0 || picture.width <= 0 || picture.height <= 0) return;
    std::vector<Vertex> v;
    v.reserve(count);
    for (uint32_t i = 0; i < count; ++i) v.push_back(ToWindow(draw, i, picture.height));
    const BlendMode mode = draw.blendMode;
    if (mode == BlendMode::Outline) {
        if (count < 2) return;
        for (uint32_t i = 0; i < count; ++i) DrawLine(picture, v[i], v[(i + 1) % count], mode, texture);
        return;
    }
    switch (draw.polygonKind) {
    case PolygonKind::Fan:
        for (uint32_t i = 2; i < count; ++i) DrawTriangle(picture, v[0], v[i - 1], v[i], mode, texture);
        break;
    case PolygonKind::Strip:
        for (uint32_t i = 2; i < count; ++i) DrawTriangle(picture, v[i - 2], v[i - 1], v[i], mode, texture);
        break;
    case PolygonKind::List:
        for (uint32_t i = 2; i < count; i += 3) DrawTriangle(picture, v[i - 2], v[i - 1], v[i], mode, texture);
        break;
    }
}

namespace {

// The fragment at barycentric weights (wa, wb, wc) of three vertices, drawn over `pixel`.
template <typename V>
void Shade(Rgba& pixel, const V& a, const V& b, const V& c, double wa, double wb, double wc, BlendMode mode,
           const ComposerTexture& texture) {
    Rgba colour(ToUnorm8(wa * a.r + wb * b.r + wc * c.r), ToUnorm8(wa * a.g + wb * b.g + wc * c.g),
                ToUnorm8(wa * a.b + wb * b.b + wc * c.b), ToUnorm8(wa * a.a + wb * b.a + wc * c.a));
    if (HasImage(texture)) {
        // Projective texture coordinates: s, t and q interpolated, then divided.
        const double q = wa * a.q + wb * b.q + wc * c.q;
        const float u = float((wa * a.s + wb * b.s + wc * c.s) / q);
        const float w = float((wa * a.t + wb * b.t + wc * c.t) / q);
        if (texture.filtered) {
            const std::array<float, 4> texel = SampleLinear(texture, u, w);
            const double tint[4] = {wa * a.r + wb * b.r + wc * c.r, wa * a.g + wb * b.g + wc * c.g,
                                    wa * a.b + wb * b.b + wc * c.b, wa * a.a + wb * b.a + wc * c.a};
            colour = Rgba(FloatToUnorm8(texel[0] * float(tint[0])), FloatToUnorm8(texel[1] * float(tint[1])),
                          FloatToUnorm8(texel[2] * float(tint[2])), FloatToUnorm8(texel[3] * float(tint[3])));
        } else {
            const Rgba texel = Sample(texture, u, w);
            colour = Rgba(drawing::Modulate(texel.r, colour.r), drawing::Modulate(texel.g, colour.g),
                          drawing::Modulate(texel.b, colour.b), drawing::Modulate(texel.a, colour.a));
        }
    }
    pixel = composer::Blend(colour, pixel, mode);
}

}  // namespace

void WindowComposer::DrawTriangle(Surface& picture, const Vertex& a, const Vertex& b, const Vertex& c, BlendMode mode,
                                  const ComposerTexture& texture) const {
    const Vertex* p[3] = {&a, &b, &c};
    const int64_t area = (b.fixedX - a.fixedX) * (c.fixedY - a.fixedY) - (b.fixedY - a.fixedY) * (c.fixedX - a.fixedX);
    if (area == 0) return;
    const int64_t sign = area > 0 ? 1 : -1;
    struct Edge {
        int64_t dx, dy, x0, y0;
        bool keepsCentres;
    } edges[3];
    for (int i = 0; i < 3; ++i) {
        const Vertex& from = *p[i];
        const Vertex& to = *p[(i + 1) % 3];
        Edge& e = edges[i];
        e.dx = to.fixedX - from.fixedX;
        e.dy = to.fixedY - from.fixedY;
        e.x0 = from.fixedX;
        e.y0 = from.fixedY;
        // Inside: sign * (dx * (y - y0) - dy * (x - x0)) > 0; the outward normal is
        // sign * (dy, -dx).
        e.keepsCentres = KeepsCentresOnEdge(sign * e.dy, -sign * e.dx);
    }
    // The pixels whose centres the triangle's box covers, within the viewport and picture.
    // As in llvmpipe the box is half-open: a centre at its right side or at its top in the
    // window is outside, which decides for a centre at a vertex that the edges would keep.
    const int64_t minX = std::min({a.fixedX, b.fixedX, c.fixedX}), maxX = std::max({a.fixedX, b.fixedX, c.fixedX});
    const int64_t minY = std::min({a.fixedY, b.fixedY, c.fixedY}), maxY = std::max({a.fixedY, b.fixedY, c.fixedY});
    const int64_t viewLeft = std::max<int64_t>(viewOrigin.x, 0);
    const int64_t viewRight = std::min<int64_t>(int64_t(viewOrigin.x) + viewExtent.x, picture.width);
    const int64_t viewTop = std::max<int64_t>(int64_t(picture.height) - viewOrigin.y - viewExtent.y, 0);
    const int64_t viewBottom = std::min<int64_t>(int64_t(picture.height) - viewOrigin.y, picture.height);
    const int64_t left = std::max(viewLeft, (minX + 255) >> 8);
    const int64_t right = std::min(viewRight - 1, ((maxX + 255) >> 8) - 1);
    const int64_t top = std::max(viewTop, (minY >> 8) + 1), bottom = std::min(viewBottom - 1, maxY >> 8);
    if (left > right || top > bottom) return;

    // Barycentric weights from the unsnapped positions, for the attributes.
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
    const double den = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (den == 0.0 || !std::isfinite(den)) return;
    for (int64_t y = top; y <= bottom; ++y) {
        const int64_t fy = y << 8;
        Rgba* row = picture.pixels.data() + std::size_t(y) * std::size_t(picture.width);
        for (int64_t x = left; x <= right; ++x) {
            const int64_t fx = x << 8;
            bool inside = true;
            for (const Edge& e : edges) {
                const int64_t value = sign * (e.dx * (fy - e.y0) - e.dy * (fx - e.x0));
                if (value < 0 || (value == 0 && !e.keepsCentres)) {
                    inside = false;
                    break;
                }
            }
            if (!inside) continue;
            const double px = double(x) + 0.5, py = double(y) + 0.5;
            const double wb = ((px - ax) * (cy - ay) - (py - ay) * (cx - ax)) / den;
            const double wc = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / den;
            Shade(row[x], a, b, c, 1.0 - wb - wc, wb, wc, mode, texture);
        }
    }
}

// A one-pixel line by the diamond-exit rule: along its major axis, each pixel whose centre
// column (or row) the half-open segment crosses, at the minor coordinate there.
void WindowComposer::DrawLine(Surface& picture, const Vertex& a, const Vertex& b, BlendMode mode,
                              const ComposerTexture& texture) const {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0.0 && dy == 0.0)) return;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double from = xMajor ? a.x : a.y, to = xMajor ? b.x : b.y;
    const double length = to - from;
    const int64_t viewLeft = std::max<int64_t>(viewOrigin.x, 0);
    const int64_t viewRight = std::min<int64_t>(int64_t(viewOrigin.x) + viewExtent.x, picture.width);
    const int64_t viewTop = std::max<int64_t>(int64_t(picture.height) - viewOrigin.y - viewExtent.y, 0);
    const int64_t viewBottom = std::min<int64_t>(int64_t(picture.height) - viewOrigin.y, picture.height);
    // Centres c + 0.5 with from <= c + 0.5 < to (or the reverse for a backward line).
    const double lo = std::min(from, to), hi = std::max(from, to);
    int64_t first = int64_t(std::ceil(lo - 0.5)), last = int64_t(std::ceil(hi - 0.5)) - 1;
    if (to < from) {
        first = int64_t(std::floor(lo - 0.5)) + 1;
        last = int64_t(std::floor(hi - 0.5));
    }
    first = std::max<int64_t>(first, xMajor ? viewLeft : viewTop);
    last = std::min<int64_t>(last, (xMajor ? viewRight : viewBottom) - 1);
    for (int64_t major = first; major <= last; ++major) {
        const double along = (double(major) + 0.5 - from) / length;
        const double minorValue = xMajor ? a.y + along * dy : a.x + along * dx;
        // A line is drawn as a rectangle one pixel wide around it, with the polygons' rule
        // for centres on its sides: a column whose centre is on the left side, a row whose
        // centre is on the side lower in the window.
        const int64_t minor = xMajor ? int64_t(std::floor(minorValue)) : int64_t(std::ceil(minorValue)) - 1;
        const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
        if (x < viewLeft || x >= viewRight || y < viewTop || y >= viewBottom) continue;
        Rgba& pixel = picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
        Shade(pixel, a, b, a, 1.0 - along, along, 0.0, mode, texture);
    }
}

}  // namespace vok
