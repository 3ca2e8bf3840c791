/*
 * Walks the segments in order and gives each a window of the source, or drops it when windowFor
 * finds none. Two running values link them: b, the clip end that pushes later starts forward, and
 * t, the position on the finished timeline.
 */
#include "narration/source_spans.hpp"

#include <cmath>
#include <optional>

namespace mireval::narration {
namespace {

struct Window {
  double start;
  double end;
};

bool isNarration(const cloud_client::NarrateSegment& s) {
  return s.OST == 0;
}

// Steps 4 to 8 of the walk: the window of one segment given b, the end of the last clip that pushes
// later ones forward, or nothing when the segment is dropped.
std::optional<Window> windowFor(const cloud_client::NarrateSegment& s, double b, double x) {
  const double speech = s.AudioDuration;
  double c = s.End;
  if (b >= c) return std::nullopt;
  // A gap of at most one second is closed: with b = 10 and Start = 10.6 the clip starts at 10.
  double d = (s.Start - b > 0 && s.Start - b <= 1) ? b : s.Start;
  if (b > d) {
    if (isNarration(s)) {
      if (speech > 0) {
        // With b = 12, a segment from 10 to 15 and 4 seconds of speech, the window becomes 12 to
        // 16.
        c = b + speech;
      } else if (s.End > s.Start) {
        c = b + (s.End - s.Start);
      }
    }
    d = b;
  } else if (isNarration(s) && speech > 0) {
    c = d + speech;
  }
  if (d < 0 || d > x || c <= d || (!isNarration(s) && c - d < 1)) return std::nullopt;
  if (c > x) {
    // Slides the window back at full length: in a 60 second source, 57 to 62 becomes 55 to 60,
    // unless that would start before b.
    double moved = x - (c - d);
    if (moved < 0 || c - d < 1) return std::nullopt;
    if (b > moved) {
      // Only x - b seconds are left, too few for the speech.
      if (isNarration(s) && speech > x - b) return std::nullopt;
      d = b;
    } else {
      d = moved;
    }
    c = x;
  }
  return Window{d, c};
}

}  // namespace

double roundToMillisecond(double seconds) {
  return std::round(seconds * 1000.0) / 1000.0;
}

std::size_t restartIndex(const std::vector<cloud_client::NarrateSegment>& s) {
  for (std::size_t k = 1; k + 2 < s.size(); ++k) {
    if (s[k - 1].End > s[k].Start && s[k + 1].Start > s[k].End && s[k + 2].Start > s[k + 1].End) return k;
  }
  return 0;
}

void ParseStartAndEndTime(std::vector<cloud_client::NarrateSegment>& segments, double x) {
  const std::size_t restart = restartIndex(segments);
  double b = 0;
  double t = 0;
  std::vector<cloud_client::NarrateSegment> accepted;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    cloud_client::NarrateSegment s = segments[i];
    if (s.Start == 0 && s.End == 0) continue;
    if (isNarration(s) && s.Narration.empty()) s.OST = 1;
    auto w = windowFor(s, b, x);
    if (!w) continue;
    s.ClipStart = roundToMillisecond(w->start);
    s.ClipEnd = roundToMillisecond(w->end);
    s.NewStart = t;
    s.AudioDuration = isNarration(s) && s.AudioDuration > 0 ? roundToMillisecond(s.AudioDuration) : w->end - w->start;
    // Segments before the restart index leave b at 0, so the opening does not push the rest
    // forward.
    if (i >= restart) b = s.ClipEnd;
    t += w->end - w->start;
    accepted.push_back(std::move(s));
  }
  segments = std::move(accepted);
}

}  // namespace mireval::narration
