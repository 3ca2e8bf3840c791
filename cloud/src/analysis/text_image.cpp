#include "analysis/text_image.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace mireval::cloud::analysis {
namespace {

constexpr int kBright = 175;            // grey level from which a pixel may be a subtitle's fill (white, yellow)
constexpr int kContrast = 70;           // how much darker a neighbour must be
constexpr int kFillSpread = 20;         // grey levels below the text's fill that still count as fill
constexpr double kMinInkShare = 0.003;  // of the band's pixels
constexpr double kMaxInkShare = 0.35;
constexpr double kMinWidthShare = 0.02;  // of the band's width, for the central cluster
constexpr int kMargin = 20;              // paper around the text, in pixels (the reader wants room)

// Whether a clearly darker pixel lies within `reach` steps of `at` on one side along a line of pixels
// (a row or a column); `room` is how many steps that side has before the band's edge.
bool darkerWithin(const std::uint8_t* at, std::ptrdiff_t step, int room, int reach) {
  const int level = *at;
  const int last = std::min(reach, room);
  for (int d = 1; d <= last; ++d) {
    if (level - at[d * step] >= kContrast) return true;
  }
  return false;
}

// A subtitle's fill is a thin stroke with its outline (or box, or the darker scene) on both sides,
// across the stroke: left and right, above and below, or along a diagonal where a horizontal and a
// vertical stroke cross (there neither the row nor the column leaves the fill soon). The bright scene
// just outside an outline has the dark on one side only, so it stays paper even where the scene is as
// bright as the text.
// Only bright pixels can be fill, and most of a band is darker, so only those are looked around; this
// runs on every sample of a film.
std::vector<std::uint8_t> enclosedBrightPixels(const media::GreyFrame& f, int reach) {
  std::vector<std::uint8_t> ink(f.pixels.size());
  const auto row = static_cast<std::ptrdiff_t>(f.width);
  for (int y = 0; y < f.height; ++y) {
    const std::uint8_t* line = f.pixels.data() + y * row;
    for (int x = 0; x < f.width; ++x) {
      const std::uint8_t* at = line + x;
      if (*at < kBright) continue;
      const int left = x, right = f.width - 1 - x, up = y, down = f.height - 1 - y;
      auto enclosed = [&](std::ptrdiff_t step, int before, int after) {
        return darkerWithin(at, -step, before, reach) && darkerWithin(at, step, after, reach);
      };
      ink[static_cast<std::size_t>(y * row + x)] = enclosed(1, left, right) || enclosed(row, up, down) ||
                                                   enclosed(row + 1, std::min(up, left), std::min(down, right)) ||
                                                   enclosed(row - 1, std::min(up, right), std::min(down, left));
    }
  }
  return ink;
}

// Drops ink that cannot be a glyph: marks running from the band's top to its bottom (edges of the
// scene, poles, bars) and very long thin streaks.
void dropNonGlyphs(InkMask& mask) {
  std::vector<int> stack;
  std::vector<std::uint8_t> seen(mask.ink.size());
  std::vector<std::size_t> members;
  for (std::size_t start = 0; start < mask.ink.size(); ++start) {
    if (!mask.ink[start] || seen[start]) continue;
    members.clear();
    int top = mask.height, bottom = -1, left = mask.width, right = -1;
    stack.push_back(static_cast<int>(start));
    seen[start] = 1;
    while (!stack.empty()) {
      const auto i = static_cast<std::size_t>(stack.back());
      stack.pop_back();
      members.push_back(i);
      const int x = static_cast<int>(i % mask.width);
      const int y = static_cast<int>(i / mask.width);
      top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= mask.width || ny >= mask.height) continue;
        const std::size_t j = static_cast<std::size_t>(ny) * mask.width + nx;
        if (mask.ink[j] && !seen[j]) {
          seen[j] = 1;
          stack.push_back(static_cast<int>(j));
        }
      }
    }
    const bool spansBand = top == 0 && bottom == mask.height - 1;
    const bool streak = right - left + 1 > 2 * mask.height;
    if (!spansBand && !streak) continue;
    for (std::size_t i : members) mask.ink[i] = 0;
    mask.inkCount -= static_cast<int>(members.size());
  }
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
  const int gap = std::max(8, mask.height);
  auto nearest = std::ranges::min_element(inked, {}, [&](int x) { return std::abs(x - mask.width / 2); });
  auto first = nearest;
  while (first != inked.begin() && *first - *(first - 1) <= gap) --first;
  auto last = nearest;
  while (last + 1 != inked.end() && *(last + 1) - *last <= gap) ++last;
  return Span{*first, *last + 1};
}

// Runs of rows with ink in the columns, split where a few blank rows part two lines; specks much
// lower than the tallest run (a stray pixel row) are not lines.
std::vector<Span> inkedRows(const InkMask& mask, Span columns) {
  const int gap = std::max(2, mask.height / 30);
  std::vector<Span> runs;
  for (int y = 0; y < mask.height; ++y) {
    bool inked = false;
    for (int x = columns.from; x < columns.to && !inked; ++x) inked = mask.at(x, y);
    if (!inked) continue;
    if (!runs.empty() && y - runs.back().to <= gap) {
      runs.back().to = y + 1;
    } else {
      runs.push_back({y, y + 1});
    }
  }
  int tallest = 0;
  for (const Span& run : runs) tallest = std::max(tallest, run.to - run.from);
  std::erase_if(runs, [&](const Span& run) { return 3 * (run.to - run.from) < tallest; });
  return runs;
}

PaperImage paperOf(const InkMask& mask, Span columns, Span rows) {
  PaperImage paper{
      .width = columns.to - columns.from + 2 * kMargin, .height = rows.to - rows.from + 2 * kMargin, .pixels = {}};
  paper.pixels.assign(static_cast<std::size_t>(paper.width) * paper.height, 255);
  for (int y = rows.from; y < rows.to; ++y) {
    for (int x = columns.from; x < columns.to; ++x) {
      if (!mask.at(x, y)) continue;
      paper.pixels[static_cast<std::size_t>(y - rows.from + kMargin) * paper.width + (x - columns.from + kMargin)] = 0;
    }
  }
  return paper;
}

}  // namespace

// The text's own fill is the brightest thing enclosed in the band: a bright scene caught between two
// outlines (inside a 回, or a yellow wall between two glyphs) is a little darker, so only the levels
// near the top of what was found are kept.
void keepBrightest(InkMask& mask, const media::GreyFrame& band) {
  std::vector<std::uint8_t> levels;
  for (std::size_t i = 0; i < mask.ink.size(); ++i) {
    if (mask.ink[i]) levels.push_back(band.pixels[i]);
  }
  if (levels.empty()) return;
  auto top = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() * 9 / 10);
  std::nth_element(levels.begin(), top, levels.end());
  const int floor = *top - kFillSpread;
  for (std::size_t i = 0; i < mask.ink.size(); ++i) {
    if (mask.ink[i] && band.pixels[i] < floor) mask.ink[i] = 0;
  }
}

InkMask inkOf(const media::GreyFrame& band) {
  InkMask mask{.width = band.width, .height = band.height, .ink = {}, .inkCount = 0};
  if (band.pixels.empty()) return mask;
  mask.ink = enclosedBrightPixels(band, std::max(3, band.height / 12));
  keepBrightest(mask, band);
  mask.inkCount = static_cast<int>(std::count(mask.ink.begin(), mask.ink.end(), 1));
  dropNonGlyphs(mask);
  return mask;
}

bool looksLikeText(const InkMask& mask) {
  const double area = static_cast<double>(mask.width) * mask.height;
  if (area <= 0 || mask.inkCount < kMinInkShare * area || mask.inkCount > kMaxInkShare * area) return false;
  auto columns = centralColumns(mask);
  return columns && columns->to - columns->from >= kMinWidthShare * mask.width;
}

double inkDifference(const InkMask& a, const InkMask& b) {
  if (a.ink.size() != b.ink.size()) return 1;
  const int larger = std::max({a.inkCount, b.inkCount, 1});
  int differing = 0;
  for (std::size_t i = 0; i < a.ink.size(); ++i) differing += a.ink[i] != b.ink[i];
  return std::min(1.0, static_cast<double>(differing) / larger);
}

std::vector<PaperImage> linesOf(const InkMask& mask) {
  std::vector<PaperImage> lines;
  auto columns = centralColumns(mask);
  if (!columns) return lines;
  // Each line is cropped to its own width, so a short second line carries no blank paper.
  for (Span rows : inkedRows(mask, *columns)) {
    std::optional<Span> own;
    for (int x = columns->from; x < columns->to; ++x) {
      for (int y = rows.from; y < rows.to; ++y) {
        if (!mask.at(x, y)) continue;
        if (!own) own = Span{x, x + 1};
        own->to = x + 1;
        break;
      }
    }
    if (own) lines.push_back(paperOf(mask, *own, rows));
  }
  return lines;
}

}  // namespace mireval::cloud::analysis
