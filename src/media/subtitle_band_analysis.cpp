// The picture analysis behind findSubtitleBand (declared in media/subtitle_band.hpp).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_set>

#include "media/subtitle_band.hpp"
#include "media/text_strokes.hpp"

namespace mireval::media {
namespace {

constexpr double kCentralMargin = 0.2;      // subtitles cross the middle; corners hold logos and clocks
constexpr double kMinStrokeDensity = 0.015;   // strokes per pixel of the middle that make a row look like text
constexpr double kBackgroundFactor = 2.5;     // ... and times the picture's typical row
constexpr double kMinSampleShare = 0.08;      // of the pictures that must show text in the band
constexpr int kMinSamples = 3;
constexpr double kMaxBandShare = 0.3;         // of the picture's height
constexpr double kMaxStaticShare = 0.6;       // edges that stay put in most pictures: a logo, not dialogue
constexpr double kMaxCentreOffset = 0.12;     // of the width
constexpr double kMaxRowCentreOffset = 0.15;  // of the width, for one row's strokes
constexpr double kMinWidthShare = 0.04;       // of the width
constexpr int kStableGrey = 10;               // grey levels within which a pixel counts as unchanged
constexpr double kStableQuorum = 0.7;         // of the other pictures that must agree for an edge to be static
constexpr std::size_t kStaticSampleCap = 24;  // pictures compared for the static test
constexpr int kInkStep = 24;                  // grey step that still counts as the faint rim of a glyph
constexpr int kBoxStep = 20;                  // grey step along the edge of a translucent box
constexpr double kBoxEdgeShare = 0.5;         // of the text's width that a box edge spans
constexpr double kBoxReach = 0.6;             // of the line height: how far a box reaches past its text
constexpr double kBoxQuorum = 1.0 / 3;        // of the pictures that must show the box
constexpr double kMarginShare = 0.05;         // of the band's height, added on each side

struct Geometry {
  int width{0};
  int height{0};
  int centralX0{0};
  int centralX1{0};
  StrokeScale scale;
  int rowGap{2};  // rows between two lines of one band
  int inkGap{0};  // blank rows allowed between parts of one glyph (the dot of an i, an accent)

  explicit Geometry(const GreyFrame& f)
      : width{f.width},
        height{f.height},
        centralX0{static_cast<int>(f.width * kCentralMargin)},
        centralX1{static_cast<int>(f.width * (1 - kCentralMargin))},
        scale{StrokeScale::forHeight(f.height)},
        rowGap{std::max(2, f.height / 25)},
        inkGap{f.height / 400} {}
};

struct Rows {
  int top{0};
  int bottom{0};  // one past the last
  int height() const { return bottom - top; }
};

struct Extent {
  int x0{0};
  int x1{0};
};

// What one picture shows of the band being judged.
struct Sample {
  const GreyFrame* frame{nullptr};
  const std::vector<char>* texty{nullptr};
  Extent extent;
};

struct Candidate {
  Rows core;
  std::vector<Sample> samples;
  double staticShare{1};
  double score{0};
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

std::vector<const GreyFrame*> distinctFrames(const std::vector<GreyFrame>& frames) {
  std::vector<const GreyFrame*> distinct;
  std::unordered_set<std::size_t> seen;
  for (const auto& frame : frames) {
    std::string_view bytes{reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size()};
    if (seen.insert(std::hash<std::string_view>{}(bytes)).second) distinct.push_back(&frame);
  }
  return distinct;
}

// The cluster of stroke columns (sorted) nearest the middle, grown while the next stroke is closer than
// a few glyphs: a clock, a logo or a busy patch of the scene beside the text stays out.
std::optional<Extent> middleCluster(const std::vector<int>& columns, const Geometry& g) {
  if (columns.empty()) return std::nullopt;
  const int gap = std::max(6 * g.scale.maxWidth, g.width / 16);
  auto nearest = std::ranges::min_element(columns, {}, [&](int x) { return std::abs(x - g.width / 2); });
  auto first = nearest;
  while (first != columns.begin() && *first - *(first - 1) <= gap) --first;
  auto last = nearest;
  while (last + 1 != columns.end() && *(last + 1) - *last <= gap) ++last;
  return Extent{*first, *last + 1};
}

double centreOffset(Extent e, const Geometry& g) {
  return std::abs((e.x0 + e.x1) / 2.0 - g.width / 2.0) / g.width;
}

// Rows whose middle holds clearly more strokes than the picture's typical row, in a cluster centred on
// the picture (subtitles are centred; a busy patch of the scene to one side is not).
std::vector<char> textyRows(const GreyFrame& frame, const Geometry& g) {
  std::vector<double> density(frame.height);
  std::vector<char> centred(frame.height);
  const double span = g.centralX1 - g.centralX0;
  for (int y = 0; y < frame.height; ++y) {
    auto columns = strokeColumns(frame, y, 0, g.width, g.scale);
    auto inMiddle = std::ranges::count_if(columns, [&](int x) { return x >= g.centralX0 && x < g.centralX1; });
    density[y] = static_cast<double>(inMiddle) / span;
    auto cluster = middleCluster(columns, g);
    centred[y] = cluster && centreOffset(*cluster, g) <= kMaxRowCentreOffset;
  }
  const double threshold = std::max(kMinStrokeDensity, kBackgroundFactor * median(density));
  std::vector<char> texty(frame.height);
  for (int y = 0; y < frame.height; ++y) texty[y] = centred[y] && density[y] >= threshold;
  return texty;
}

// Runs of rows that look like text in at least `minCount` pictures, joined across short gaps.
std::vector<Rows> candidateRows(const std::vector<int>& counts, int minCount, int gap) {
  std::vector<Rows> runs;
  for (int y = 0; y < static_cast<int>(counts.size()); ++y) {
    if (counts[y] < minCount) continue;
    if (!runs.empty() && y - runs.back().bottom <= gap) {
      runs.back().bottom = y + 1;
    } else {
      runs.push_back({y, y + 1});
    }
  }
  return runs;
}

int textyCount(const std::vector<char>& texty, Rows rows) {
  return static_cast<int>(std::count(texty.begin() + rows.top, texty.begin() + rows.bottom, 1));
}

// Where the strokes of the band lie across the whole width.
std::optional<Extent> strokeExtent(const GreyFrame& frame, Rows rows, const Geometry& g) {
  std::vector<int> columns;
  for (int y = rows.top; y < rows.bottom; ++y) {
    auto row = strokeColumns(frame, y, 0, g.width, g.scale);
    columns.insert(columns.end(), row.begin(), row.end());
  }
  if (columns.size() < 4) return std::nullopt;
  std::ranges::sort(columns);
  return middleCluster(columns, g);
}

// The share of a picture's edges in the band that keep their grey level in most other pictures: near 1
// for a logo or a still pattern, low for text that changes.
double staticShare(const std::vector<Sample>& samples, Rows rows, const Geometry& g) {
  std::vector<const GreyFrame*> frames;
  const std::size_t stride = std::max<std::size_t>(1, samples.size() / kStaticSampleCap);
  for (std::size_t i = 0; i < samples.size(); i += stride) frames.push_back(samples[i].frame);
  if (frames.size() < 2) return 1;
  const double quorum = kStableQuorum * static_cast<double>(frames.size() - 1);
  std::vector<double> shares;
  for (const GreyFrame* frame : frames) {
    int edges = 0;
    int stable = 0;
    for (int y = rows.top; y < rows.bottom; ++y) {
      for (int x = g.centralX0; x < g.centralX1; x += 2) {
        if (!onUprightEdge(*frame, x, y, g.scale)) continue;
        ++edges;
        const int grey = frame->at(x, y);
        int agreeing = 0;
        for (const GreyFrame* other : frames) {
          if (other != frame && std::abs(int{other->at(x, y)} - grey) <= kStableGrey) ++agreeing;
        }
        if (agreeing >= quorum) ++stable;
      }
    }
    if (edges >= 10) shares.push_back(static_cast<double>(stable) / edges);
  }
  return shares.empty() ? 1 : median(shares);
}

std::optional<Candidate> judge(Rows core, const std::vector<const GreyFrame*>& frames,
                               const std::vector<std::vector<char>>& texty, const Geometry& g) {
  if (core.height() > kMaxBandShare * g.height) return std::nullopt;
  Candidate candidate{.core = core, .samples = {}, .staticShare = 1, .score = 0};
  std::vector<double> offsets;
  std::vector<double> widths;
  const int needed = std::max(2, core.height() / 4);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    if (textyCount(texty[f], core) < needed) continue;
    auto extent = strokeExtent(*frames[f], core, g);
    if (!extent) continue;
    candidate.samples.push_back({frames[f], &texty[f], *extent});
    offsets.push_back(centreOffset(*extent, g));
    widths.push_back(static_cast<double>(extent->x1 - extent->x0) / g.width);
  }
  const auto shown = static_cast<double>(candidate.samples.size());
  if (shown < std::max<double>(kMinSamples, kMinSampleShare * frames.size())) return std::nullopt;
  if (median(offsets) > kMaxCentreOffset || median(widths) < kMinWidthShare) return std::nullopt;
  candidate.staticShare = staticShare(candidate.samples, core, g);
  if (candidate.staticShare > kMaxStaticShare) return std::nullopt;
  candidate.score = shown * (1 - candidate.staticShare);
  return candidate;
}

int inkCount(const GreyFrame& frame, int y, Extent extent) {
  return edgePixelCount(frame, y, extent.x0, extent.x1, kInkStep);
}

bool boxEdge(const GreyFrame& frame, int y, Extent extent) {
  return flatEdgeCount(frame, y, extent.x0, extent.x1, kBoxStep) >= kBoxEdgeShare * (extent.x1 - extent.x0);
}

// From `from`, walks `direction` (-1 up, +1 down) over rows with more edge pixels than `floor`, crossing
// gaps of up to inkGap rows, and answers the last such row, or nothing when the walk ran into `limit`
// inside the picture (the text touches the scene's own edges there, so this picture cannot tell where
// the text ends).
std::optional<int> inkEnd(const Sample& s, int from, int direction, int limit, int floor, const Geometry& g) {
  int last = from;
  for (int y = from + direction; y != limit; y += direction) {
    if (inkCount(*s.frame, y, s.extent) > floor) {
      last = y;
    } else if (std::abs(y - last) > g.inkGap) {
      return last;
    }
  }
  const bool pictureEdge = limit < 0 || limit >= g.height;
  return pictureEdge ? std::optional<int>{last} : std::nullopt;
}

// What the scene itself gives to the ink count in this picture: twice the typical count of the rows
// beyond the walk's reach, on the calmer side (the other may be a busy part of the scene).
int sceneFloor(const Sample& s, Rows core, int reach, const Geometry& g) {
  auto typical = [&](int from, int to) {
    std::vector<double> counts;
    for (int y = std::max(0, from); y < std::min(g.height, to); ++y) counts.push_back(inkCount(*s.frame, y, s.extent));
    return counts.empty() ? std::numeric_limits<double>::max() : median(counts);
  };
  double calm = std::min(typical(core.top - 2 * reach, core.top - reach), typical(core.bottom + reach, core.bottom + 2 * reach));
  if (calm == std::numeric_limits<double>::max()) calm = 0;
  const int minimum = std::max(2, (s.extent.x1 - s.extent.x0) / 100);
  return std::max(minimum, static_cast<int>(2 * calm));
}

// The outer edge of a box drawn behind the text, when one lies within `reach` rows past `from`.
std::optional<int> boxEnd(const Sample& s, int from, int direction, int reach, const Geometry& g) {
  std::optional<int> end;
  for (int step = 1; step <= reach; ++step) {
    const int y = from + direction * step;
    if (y < 0 || y >= g.height) break;
    if (boxEdge(*s.frame, y, s.extent)) {
      end = y;
    } else if (end) {
      break;
    }
  }
  return end;
}

struct Side {
  std::optional<int> ink;  // the outermost ink over all pictures
  std::vector<int> boxes;  // the box edges the pictures show

  void add(std::optional<int> row, std::optional<int> box, int direction) {
    if (row) ink = ink ? (direction < 0 ? std::min(*ink, *row) : std::max(*ink, *row)) : *row;
    if (box) boxes.push_back(*box);
  }
  int end(int fallback, int direction, std::size_t pictures) const {
    int row = ink.value_or(fallback);
    if (static_cast<double>(boxes.size()) >= kBoxQuorum * static_cast<double>(pictures)) {
      for (int box : boxes) row = direction < 0 ? std::min(row, box) : std::max(row, box);
    }
    return row;
  }
};

// The rows the strokes of the pictures really reach: the extremes over all pictures, since every
// sentence's ascenders, descenders and outline must lie inside the band; and the box behind the text
// when most pictures show one.
Rows tighten(const Candidate& c, const Geometry& g) {
  const int reach = std::max(3, c.core.height() / 2);
  const int boxReach = std::max(2, static_cast<int>(kBoxReach * c.core.height()));
  const int upLimit = std::max(-1, c.core.top - reach - 1);
  const int downLimit = std::min(g.height, c.core.bottom + reach);
  Side up;
  Side down;
  for (const auto& s : c.samples) {
    auto firstTexty = std::find(s.texty->begin() + c.core.top, s.texty->begin() + c.core.bottom, 1);
    auto lastTexty = std::find(std::make_reverse_iterator(s.texty->begin() + c.core.bottom),
                               std::make_reverse_iterator(s.texty->begin() + c.core.top), 1);
    const int first = static_cast<int>(firstTexty - s.texty->begin());
    const int last = static_cast<int>(s.texty->rend() - lastTexty) - 1;
    const int floor = sceneFloor(s, c.core, reach, g);
    auto top = inkEnd(s, first, -1, upLimit, floor, g);
    auto bottom = inkEnd(s, last, +1, downLimit, floor, g);
    up.add(top, boxEnd(s, top.value_or(first), -1, boxReach, g), -1);
    down.add(bottom, boxEnd(s, bottom.value_or(last), +1, boxReach, g), +1);
  }
  Rows rows{up.end(c.core.top, -1, c.samples.size()), down.end(c.core.bottom - 1, +1, c.samples.size()) + 1};
  const int margin = std::max(1, static_cast<int>(std::lround(rows.height() * kMarginShare)));
  return {std::max(0, rows.top - margin), std::min(g.height, rows.bottom + margin)};
}

double confidenceOf(const Candidate& c, std::size_t pictures) {
  const double enough = std::max(2.0 * kMinSamples, 0.25 * static_cast<double>(pictures));
  const double coverage = std::min(1.0, static_cast<double>(c.samples.size()) / enough);
  return std::clamp(coverage * (1 - c.staticShare / 2), 0.0, 1.0);
}

}  // namespace

SubtitleBand findSubtitleBand(const std::vector<GreyFrame>& all) {
  auto frames = distinctFrames(all);
  if (frames.empty() || frames.front()->width < 16 || frames.front()->height < 16) return {};
  const Geometry g{*frames.front()};
  std::vector<std::vector<char>> texty;
  std::vector<int> counts(g.height, 0);
  for (const GreyFrame* frame : frames) {
    texty.push_back(textyRows(*frame, g));
    for (int y = 0; y < g.height; ++y) counts[y] += texty.back()[y];
  }
  const int minCount = std::max(kMinSamples, static_cast<int>(std::ceil(kMinSampleShare * frames.size())));
  // Each run of rows is judged alone, so that a busy patch of the scene next to the subtitles cannot
  // spoil them; runs that pass and lie a line's spacing apart are the lines of one band.
  std::vector<Candidate> lines;
  for (Rows rows : candidateRows(counts, minCount, 2 * g.inkGap)) {
    if (auto line = judge(rows, frames, texty, g)) lines.push_back(std::move(*line));
  }
  std::optional<Candidate> best;
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].core.top - lines[end - 1].core.bottom <= g.rowGap) ++end;
    std::optional<Candidate> band;
    if (end - i > 1) band = judge({lines[i].core.top, lines[end - 1].core.bottom}, frames, texty, g);
    if (!band) band = *std::ranges::max_element(lines.begin() + i, lines.begin() + end, {}, &Candidate::score);
    if (!best || band->score > best->score) best = std::move(band);
    i = end;
  }
  if (!best) return {};
  Rows band = tighten(*best, g);
  return {.Found = true, .Top = band.top, .Height = band.height(), .Confidence = confidenceOf(*best, frames.size())};
}

}  // namespace mireval::media
