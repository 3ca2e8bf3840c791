/*
 * Finds brightness edges in single rows of a grey frame. Two helpers take the signed difference
 * between the pixels on opposite sides of a position, and the public functions compare it with a
 * threshold to pair, test or count edges. Where a neighbour would lie outside the frame the
 * difference is 0.
 */
#include "media/text_strokes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mireval::media {
namespace {

int horizontalStep(const GreyFrame& frame, int x, int y) {
  if (x <= 0 || x + 1 >= frame.width) return 0;
  return int{frame.at(x + 1, y)} - int{frame.at(x - 1, y)};
}

int verticalStep(const GreyFrame& frame, int x, int y, int span = 1) {
  if (y < span || y + span >= frame.height) return 0;
  return int{frame.at(x, y + span)} - int{frame.at(x, y - span)};
}

}  // namespace

StrokeScale StrokeScale::forHeight(int height) {
  // Height 1080 allows strokes 27 pixels wide; small pictures keep a minimum of 3.
  return {.step = 40, .maxWidth = std::max(3, static_cast<int>(std::lround(height * 0.025)))};
}

std::vector<int> strokeColumns(const GreyFrame& frame, int y, int x0, int x1, const StrokeScale& scale) {
  std::vector<int> strokes;
  int lastSign = 0;
  int lastEnd = -1;  // the last column of the previous edge
  // The first and last columns lack a neighbour on one side and are left out.
  int x = std::max(1, x0);
  const int end = std::min(x1, frame.width - 1);
  while (x < end) {
    int step = horizontalStep(frame, x, y);
    if (std::abs(step) < scale.step) {
      ++x;
      continue;
    }
    const int sign = step > 0 ? 1 : -1;
    const int start = x;
    // One edge is the run of columns stepping the same way; anti-aliasing spreads it over a few.
    while (x < end && sign * horizontalStep(frame, x, y) >= scale.step) ++x;
    // A rising edge ending at column 11 and a falling one starting at 15 are 4 apart, giving a
    // stroke at 13. The first edge finds lastSign 0 and pairs with nothing.
    if (lastSign == -sign && start - lastEnd <= scale.maxWidth) strokes.push_back((lastEnd + start) / 2);
    // The closing edge also opens the next pair, so a thin gap between two strokes is reported
    // too.
    lastSign = sign;
    lastEnd = x - 1;
  }
  return strokes;
}

bool onUprightEdge(const GreyFrame& frame, int x, int y, const StrokeScale& scale) {
  return std::abs(horizontalStep(frame, x, y)) >= scale.step;
}

int edgePixelCount(const GreyFrame& frame, int y, int x0, int x1, int step) {
  int count = 0;
  for (int x = std::max(0, x0); x < std::min(x1, frame.width); ++x) {
    // A pixel with both steps counts once.
    if (std::abs(horizontalStep(frame, x, y)) >= step || std::abs(verticalStep(frame, x, y)) >= step) ++count;
  }
  return count;
}

FlatEdges flatEdges(const GreyFrame& frame, int y, int x0, int x1, int step) {
  FlatEdges edges;
  for (int x = std::max(0, x0); x < std::min(x1, frame.width); ++x) {
    const int vertical = verticalStep(frame, x, y, kFlatEdgeSpan);
    // Negative means the lower row is the darker one.
    if (vertical <= -step) ++edges.darker;
    if (vertical >= step) ++edges.lighter;
  }
  return edges;
}

}  // namespace mireval::media
