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

constexpr double kCentralMargin = 0.2;       // subtitles cross the middle; corners hold logos and clocks
constexpr double kMinStrokeDensity = 0.015;  // strokes per pixel of the middle that make a row look like text
constexpr double kBackgroundFactor = 2.5;    // ... and times the picture's typical row
constexpr double kMinSampleShare = 0.08;     // of the pictures that must show text in the band
constexpr int kMinSamples = 3;
constexpr double kMaxBandShare = 0.3;         // of the picture's height
constexpr double kMaxStaticShare = 0.6;       // edges that stay put in most pictures: a logo, not dialogue
constexpr double kMaxCentreOffset = 0.12;     // of the width
constexpr double kMaxRowCentreOffset = 0.15;  // of the width, for one row's strokes
constexpr double kMinWidthShare = 0.04;       // of the width
constexpr double kSideMargin = 0.03;          // of the width: strokes this near a side run off the picture
constexpr double kMaxSideShare = 1.0 / 3;     // of the pictures whose text runs off each side: a ticker
constexpr int kStableGrey = 10;               // grey levels within which a pixel counts as unchanged
constexpr double kStableQuorum = 0.7;         // of the other pictures that must agree for an edge to be static
constexpr std::size_t kStaticSampleCap = 24;  // pictures compared for the static test
constexpr int kInkStep = 24;                  // grey step that still counts as the faint rim of a glyph
constexpr int kBoxStep = 6;                   // grey step along the edge of a faint box over a dark scene
constexpr double kBoxEdgeShare = 0.5;         // of the text's width that a box edge spans
constexpr int kBoxSignRatio = 4;              // a box edge steps one way this many times more than the other
constexpr double kBoxReach = 0.6;             // of the line height: how far a box reaches past its text
constexpr double kBoxQuorum = 1.0 / 3;        // of the pictures that must show the box
constexpr double kBackerShare = 0.25;         // of the pictures that must reach an end of the band ...
constexpr std::size_t kMinBackers = 2;        // ... and at least this many
constexpr double kEndTolerance = 0.12;        // of the line height: ends this close are one glyph line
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

// Dialogue keeps clear of the picture's sides; a ticker runs off the left side and in from the right,
// so many of its pictures show text at both. (A logo in one corner touches one side only.)
bool runsOffBothSides(const std::vector<Sample>& samples, const Geometry& g) {
  const int margin = std::max(2, static_cast<int>(kSideMargin * g.width));
  const auto left = std::ranges::count_if(samples, [&](const Sample& s) { return s.extent.x0 < margin; });
  const auto right = std::ranges::count_if(samples, [&](const Sample& s) { return s.extent.x1 > g.width - margin; });
  return static_cast<double>(std::min(left, right)) > kMaxSideShare * static_cast<double>(samples.size());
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
  if (runsOffBothSides(candidate.samples, g)) return std::nullopt;
  candidate.staticShare = staticShare(candidate.samples, core, g);
  if (candidate.staticShare > kMaxStaticShare) return std::nullopt;
  candidate.score = shown * (1 - candidate.staticShare);
  return candidate;
}

int inkCount(const GreyFrame& frame, int y, Extent extent) {
  return edgePixelCount(frame, y, extent.x0, extent.x1, kInkStep);
}

bool boxEdge(const GreyFrame& frame, int y, Extent extent) {
  const FlatEdges edges = flatEdges(frame, y, extent.x0, extent.x1, kBoxStep);
  const int along = std::max(edges.darker, edges.lighter);
  const int against = std::min(edges.darker, edges.lighter);
  return along >= kBoxEdgeShare * (extent.x1 - extent.x0) && against * kBoxSignRatio <= along;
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
  double calm =
      std::min(typical(core.top - 2 * reach, core.top - reach), typical(core.bottom + reach, core.bottom + 2 * reach));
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
  if (end) *end -= direction * (kFlatEdgeSpan - 1);
  return end;
}

// The outermost of `ends` (rows) that the pictures back up: from the one that a quarter of the pictures
// reach or pass, further out only over rows at most `tolerance` apart. A few pictures whose scene runs
// into the text (a fence or a fabric right behind it) cannot drag the band out, while the deepest
// descender, shown by a sentence or two, still counts.
std::optional<int> agreedEnd(std::vector<int> ends, int direction, int tolerance) {
  if (ends.empty()) return std::nullopt;
  std::ranges::sort(ends, std::greater{}, [direction](int row) { return direction * row; });
  const auto backers = std::max<std::size_t>(kMinBackers, std::lround(kBackerShare * static_cast<double>(ends.size())));
  std::size_t at = std::min(ends.size(), backers) - 1;
  while (at > 0 && std::abs(ends[at - 1] - ends[at]) <= tolerance) --at;
  return ends[at];
}

struct InkEnds {
  std::vector<int> tops;
  std::vector<int> bottoms;
};

// Where each picture's strokes end above and below the band's core, for the pictures that can tell.
InkEnds inkEnds(const Candidate& c, const Geometry& g) {
  const int reach = std::max(3, c.core.height() / 2);
  const int upLimit = std::max(-1, c.core.top - reach - 1);
  const int downLimit = std::min(g.height, c.core.bottom + reach);
  InkEnds ends;
  for (const auto& s : c.samples) {
    auto firstTexty = std::find(s.texty->begin() + c.core.top, s.texty->begin() + c.core.bottom, 1);
    auto lastTexty = std::find(std::make_reverse_iterator(s.texty->begin() + c.core.bottom),
                               std::make_reverse_iterator(s.texty->begin() + c.core.top), 1);
    const int first = static_cast<int>(firstTexty - s.texty->begin());
    const int last = static_cast<int>(s.texty->rend() - lastTexty) - 1;
    const int floor = sceneFloor(s, c.core, reach, g);
    if (auto top = inkEnd(s, first, -1, upLimit, floor, g)) ends.tops.push_back(*top);
    if (auto bottom = inkEnd(s, last, +1, downLimit, floor, g)) ends.bottoms.push_back(*bottom);
  }
  return ends;
}

// The outer edge of a box behind the text beyond the row `from`, when enough pictures show one. It is
// looked for past the band's ink rather than each picture's own: a sentence without descenders ends
// well above the bottom of its box.
std::optional<int> boxSide(const Candidate& c, int from, int direction, int tolerance, const Geometry& g) {
  const int reach = std::max(2, static_cast<int>(kBoxReach * c.core.height()));
  std::vector<int> edges;
  for (const auto& s : c.samples) {
    if (auto edge = boxEnd(s, from, direction, reach, g)) edges.push_back(*edge);
  }
  if (static_cast<double>(edges.size()) < kBoxQuorum * static_cast<double>(c.samples.size())) return std::nullopt;
  return agreedEnd(std::move(edges), direction, tolerance);
}

// The rows the strokes of the pictures really reach: as far out as the pictures agree, since every
// sentence's ascenders, descenders and outline must lie inside the band; and the box behind the text
// when many pictures show one.
Rows tighten(const Candidate& c, const Geometry& g) {
  const int tolerance = std::max(2, static_cast<int>(kEndTolerance * c.core.height()));
  const InkEnds ends = inkEnds(c, g);
  Rows rows{agreedEnd(ends.tops, -1, tolerance).value_or(c.core.top),
            agreedEnd(ends.bottoms, +1, tolerance).value_or(c.core.bottom - 1) + 1};
  if (auto box = boxSide(c, rows.top, -1, tolerance, g)) rows.top = std::min(rows.top, *box);
  if (auto box = boxSide(c, rows.bottom - 1, +1, tolerance, g)) rows.bottom = std::max(rows.bottom, *box + 1);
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
