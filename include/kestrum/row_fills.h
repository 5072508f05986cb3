#pragma once

#include <cstdint>
#include <functional>

#include "kestrum/surface.h"

/// @file
/// Triangle fills cut into bands of rows, for a program that fills one frame's triangles on
/// several threads: each thread fills the rows of its own band, and every pixel still sees
/// the triangles in the order they were given.

namespace vok {

class Kestrum;

/// True when `engine`'s fills store runs of `colour` straight into its draw target, which
/// gives the same pixels as plotting each one: the program does not override PlotPixel and
/// the pixel mode stores `colour` as it is. Only then may FillTriangleRows fill that colour.
bool StoresRunsDirectly(Kestrum& engine, Rgba colour);

/// Kestrum::FillTriangle's pixels in rows firstRow..lastRow only, stored straight into
/// `engine`'s draw target, for a colour that StoresRunsDirectly(engine, colour) allows. Rows
/// outside the target are left out. Several threads may fill disjoint row ranges of one
/// target at once; nothing else may draw into it meanwhile. The fills leave the target's
/// Surface::revision alone, which the threads would share: a program that fills a decal's
/// surface this way raises it once itself (layer 0 is uploaded every frame anyway).
void FillTriangleRows(Kestrum& engine, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                      Rgba colour, int32_t firstRow, int32_t lastRow);

/// Kestrum::FillTriangle's runs in rows firstRow..lastRow, handed to `run(first column,
/// last column, row)` from the top row down instead of filled: for a program that decides
/// pixel by pixel what to store (a depth test, say) over exactly the pixels a fill covers.
/// Columns are not cut to any target.
void ForEachTriangleRun(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t firstRow,
                        int32_t lastRow, const std::function<void(int64_t first, int64_t last, int64_t row)>& run);

}  // namespace vok
