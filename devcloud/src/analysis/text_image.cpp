/*
 * Separates bright subtitle strokes from the picture behind them and prepares them for reading.
 * inkOf() turns a grey band into a mask of ink pixels, and the other functions work on that mask
 * alone: looksLikeText() judges it, inkDifference() compares two of them, and paperOf() draws the
 * text as black on white. Judging and drawing both use the cluster of inked columns nearest the
 * middle, so marks far off to the side do not count towards its width or the crop.
 */
#include "analysis/text_image.hpp"

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace mireval::devcloud::analysis {
namespace {

constexpr int kBright = 175;          // grey level from which a pixel may be a subtitle's fill (white, yellow)
constexpr int kContrast = 70;         // how much darker a neighbour must be
constexpr double kMinInkShare = 0.003;  // of the band's pixels
constexpr double kMaxInkShare = 0.35;
constexpr double kMinWidthShare = 0.02;  // of the band's width, for the central cluster
constexpr int kMargin = 10;           // paper around the text, in pixels

// The minimum over a window of 2r+1 values, for every position (a monotone deque: linear time).
std::vector<std::uint8_t> slidingMin(const std::vector<std::uint8_t>& values, int r) {
  const int n = static_cast<int>(values.size());
  std::vector<std::uint8_t> out(values.size());
  std::deque<int> window;
  for (int i = 0, next = 0; i < n; ++i) {
    // The window holds indices whose values rise from front to back, so the front is the minimum.
    // A value not smaller than a newcomer can go, since it would also leave the window first. With
    // 5, 3, 4 and r = 1, the 3 removes the 5 and is the answer at all three positions.
    for (; next < n && next <= i + r; ++next) {
      while (!window.empty() && values[window.back()] >= values[next]) window.pop_back();
      window.push_back(next);
    }
    while (window.front() < i - r) window.pop_front();
    out[i] = values[window.front()];
  }
  return out;
}

// The darkest pixel within r of every pixel (a square, done as rows then columns).
std::vector<std::uint8_t> darkestNear(const media::GreyFrame& f, int r) {
  std::vector<std::uint8_t> rows(f.pixels.size());
  std::vector<std::uint8_t> line(f.width);
  for (int y = 0; y < f.height; ++y) {
    std::copy_n(f.row(y), f.width, line.begin());
    auto m = slidingMin(line, r);
    std::copy(m.begin(), m.end(), rows.begin() + static_cast<std::ptrdiff_t>(y) * f.width);
  }
  // The second pass runs over the row minima, not the frame: the least of them over 2r+1 rows is
  // the minimum of the whole square. At the borders the square is simply cut off.
  std::vector<std::uint8_t> out(f.pixels.size());
  std::vector<std::uint8_t> column(f.height);
  for (int x = 0; x < f.width; ++x) {
    for (int y = 0; y < f.height; ++y) column[y] = rows[static_cast<std::size_t>(y) * f.width + x];
    auto m = slidingMin(column, r);
    for (int y = 0; y < f.height; ++y) out[static_cast<std::size_t>(y) * f.width + x] = m[y];
  }
  return out;
}

struct Span {
  int from{0};
  int to{0};  // one past the last
};

// The run of inked columns nearest the middle, grown across gaps of at most `gap` columns.
std::optional<Span> centralColumns(const InkMask& mask) {
  std::vector<int> inked;
  for (int x = 0; x < mask.width; ++x) {
    for (int y = 0; y < mask.height; ++y) {
      if (mask.at(x, y)) {
        inked.push_back(x);
        break;
      }
    }
  }
  if (inked.empty()) return std::nullopt;
  // The allowed gap grows with the band's height, as the spaces between characters do. In a band
  // 60 pixels high a blank of 40 columns is bridged, while one of 100 ends the cluster.
  const int gap = std::max(8, mask.height);
  auto nearest = std::ranges::min_element(inked, {}, [&](int x) { return std::abs(x - mask.width / 2); });
  auto first = nearest;
  while (first != inked.begin() && *first - *(first - 1) <= gap) --first;
  auto last = nearest;
  while (last + 1 != inked.end() && *(last + 1) - *last <= gap) ++last;
  // The span is half-open, so to - from is the width, bridged gaps included.
  return Span{*first, *last + 1};
}

// Only the given columns are searched, so ink elsewhere cannot make the crop taller. Blank rows
// between the first and last inked row stay inside the span, which keeps two lines of text
// together.
std::optional<Span> inkedRows(const InkMask& mask, Span columns) {
  std::optional<Span> rows;
  for (int y = 0; y < mask.height; ++y) {
    for (int x = columns.from; x < columns.to; ++x) {
      if (!mask.at(x, y)) continue;
      if (!rows) rows = Span{y, y + 1};
      rows->to = y + 1;
      break;
    }
  }
  return rows;
}

}  // namespace

InkMask inkOf(const media::GreyFrame& band) {
  InkMask mask{.width = band.width, .height = band.height, .ink = std::vector<std::uint8_t>(band.pixels.size()),
               .inkCount = 0};
  if (band.pixels.empty()) return mask;
  // The reach follows the band's height but is at least 2 pixels: 120 rows give 4, and anything
  // under 90 gives 2.
  const int reach = std::max(2, band.height / 30);
  auto darkest = darkestNear(band, reach);
  for (std::size_t i = 0; i < band.pixels.size(); ++i) {
    const int grey = band.pixels[i];
    // Brightness alone would also take in a white sky or wall, so a dark pixel must lie close by,
    // such as a subtitle's outline. A grey of 200 counts when the darkest neighbour is 130 or
    // less.
    if (grey >= kBright && grey - darkest[i] >= kContrast) {
      mask.ink[i] = 1;
      ++mask.inkCount;
    }
  }
  return mask;
}

// Too little ink is noise and too much is a bright scene. A band of 1000 by 100 pixels needs
// roughly 300 to 35,000 ink pixels and a central cluster at least 20 columns wide.
bool looksLikeText(const InkMask& mask) {
  const double area = static_cast<double>(mask.width) * mask.height;
  if (area <= 0 || mask.inkCount < kMinInkShare * area || mask.inkCount > kMaxInkShare * area) return false;
  auto columns = centralColumns(mask);
  return columns && columns->to - columns->from >= kMinWidthShare * mask.width;
}

// The result runs from 0 for equal masks to 1, which is also the answer for masks of different
// size. Two masks of 100 ink pixels sharing 80 differ in 40 places, giving 0.4. The 1 in the
// maximum avoids dividing by zero when both are blank.
double inkDifference(const InkMask& a, const InkMask& b) {
  if (a.ink.size() != b.ink.size()) return 1;
  const int larger = std::max({a.inkCount, b.inkCount, 1});
  int differing = 0;
  for (std::size_t i = 0; i < a.ink.size(); ++i) differing += a.ink[i] != b.ink[i];
  return std::min(1.0, static_cast<double>(differing) / larger);
}

std::optional<PaperImage> paperOf(const InkMask& mask) {
  auto columns = centralColumns(mask);
  if (!columns) return std::nullopt;
  auto rows = inkedRows(mask, *columns);
  if (!rows) return std::nullopt;
  // The margin is added on both sides, so text of 300 by 40 pixels gives paper of 320 by 60.
  PaperImage paper{.width = columns->to - columns->from + 2 * kMargin, .height = rows->to - rows->from + 2 * kMargin,
                   .pixels = {}};
  paper.pixels.assign(static_cast<std::size_t>(paper.width) * paper.height, 255);
  for (int y = rows->from; y < rows->to; ++y) {
    for (int x = columns->from; x < columns->to; ++x) {
      if (!mask.at(x, y)) continue;
      paper.pixels[static_cast<std::size_t>(y - rows->from + kMargin) * paper.width + (x - columns->from + kMargin)] = 0;
    }
  }
  return paper;
}

}  // namespace mireval::devcloud::analysis
