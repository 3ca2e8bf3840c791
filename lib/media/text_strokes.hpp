// The marks burnt-in text leaves in a grey picture, measured one row at a time. A stroke is a pair of
// strong horizontal brightness steps of opposite direction close together: the two sides of a glyph's
// upright stroke, of its outline, or of a thin gap between glyphs. Wide flat shapes (bars, boxes, sky)
// give lone steps and no strokes; fine texture and noise give strokes everywhere, which callers tell
// apart by where the strokes are. Pure functions; safe on any thread.
#pragma once

#include <vector>

#include "media/frame_samples.hpp"

namespace mireval::media {

struct StrokeScale {
  int step{40};     // grey levels between the pixels either side of a column that make an edge
  int maxWidth{9};  // widest stroke in pixels

  // Strokes of subtitle text scale with the picture's height.
  static StrokeScale forHeight(int height);
};

// The columns (the middle of each stroke) of row `y` in [x0, x1), left to right.
std::vector<int> strokeColumns(const GreyFrame& frame, int y, int x0, int x1, const StrokeScale& scale);

// Pixels of row `y` in [x0, x1) where the grey level steps by at least `step` in either direction: the
// upright sides of glyphs and also the top and bottom of flat bars, which strokes miss.
int edgePixelCount(const GreyFrame& frame, int y, int x0, int x1, int step);

// Pixels of row `y` in [x0, x1) where the row kFlatEdgeSpan below is at least `step` darker than the
// row kFlatEdgeSpan above, and where it is at least `step` lighter. Along the top or bottom of a box
// nearly every pixel steps the same way, however faint the box; the scene's own edges and texture step
// both ways. The span reaches over the few rows compression spreads a faint edge across, so the rows
// found run one row past the box's first row outside.
inline constexpr int kFlatEdgeSpan = 2;
struct FlatEdges {
  int darker{0};
  int lighter{0};
};
FlatEdges flatEdges(const GreyFrame& frame, int y, int x0, int x1, int step);

// Whether the pixel sits on a strong horizontal step (the measure strokes are made of).
bool onUprightEdge(const GreyFrame& frame, int x, int y, const StrokeScale& scale);

}  // namespace mireval::media
