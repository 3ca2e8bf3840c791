/*
 * Plans one window per wish in two passes: shareLengths first divides the target duration among
 * the wishes, then placeStart sets each window of that length inside its own part. The order
 * matters, because the range a start may take depends on the window's length. pour does the
 * sharing, and equalParts offers a plain even division of a film.
 */
#include "writing/window_plan.hpp"

#include <algorithm>
#include <cmath>

namespace mireval::cloud::writing {
namespace {

constexpr double kAirBefore = 0.3;  // seconds kept before and after a heard line
constexpr double kAirAfter = 0.4;
constexpr double kTiny = 1e-6;

double length(const Stretch& s) {
  return s.end - s.start;
}
double millis(double seconds) {
  return std::round(seconds * 1000.0) / 1000.0;
}

// Pours `amount` into the chosen windows, evenly, none past its cap; returns what did not fit.
double pour(std::vector<double>& lengths, const std::vector<double>& caps, const std::vector<size_t>& chosen,
            double amount) {
  // Each round either uses up the amount or fills at least one window, so as many rounds as
  // windows are enough. Pouring 10 into caps of 2, 6 and 6 gives 2, 3.33 and 3.33, then 2, 4 and
  // 4.
  for (size_t round = 0; round < chosen.size() && amount > kTiny; ++round) {
    std::vector<size_t> open;
    for (size_t i : chosen) {
      if (lengths[i] < caps[i] - kTiny) open.push_back(i);
    }
    if (open.empty()) break;
    double share = amount / static_cast<double>(open.size());
    for (size_t i : open) {
      double added = std::min(share, caps[i] - lengths[i]);
      lengths[i] += added;
      amount -= added;
    }
  }
  return amount;
}

std::vector<double> shareLengths(const std::vector<WindowWish>& wishes, double total) {
  std::vector<double> lengths(wishes.size(), 0), caps;
  std::vector<size_t> heard, narrated;
  for (size_t i = 0; i < wishes.size(); ++i) {
    caps.push_back(length(wishes[i].part));
    (wishes[i].keep ? heard : narrated).push_back(i);
  }
  double wanted = 0;
  for (size_t i : heard) wanted += std::min(caps[i], length(*wishes[i].keep) + kAirBefore + kAirAfter);
  // Heard lines never take more than half the target when narration shares it.
  double scale = !narrated.empty() && wanted > total / 2 ? total / 2 / wanted : 1.0;
  double used = 0;
  for (size_t i : heard) {
    lengths[i] = std::min(caps[i], length(*wishes[i].keep) + kAirBefore + kAirAfter) * scale;
    used += lengths[i];
  }
  // With heard windows alone the remainder can be negative; pour then adds nothing.
  double left = pour(lengths, caps, narrated, total - used);
  pour(lengths, caps, heard, left);
  return lengths;
}

// The start of a window of `span` seconds for the wish: near its anchor, on a shot change within reach.
double placeStart(const WindowWish& wish, double span, const std::vector<double>& shots) {
  double lo = wish.part.start;
  double hi = wish.part.end - span;
  if (wish.keep) {
    // These bounds hold the whole line plus the air after it. For a line at 20–23 and a span of
    // 10, the start may lie from 13.4 to 20.
    lo = std::max(lo, wish.keep->end + kAirAfter - span);
    hi = std::min(hi, wish.keep->start);
    // No start satisfies both bounds, for instance when scaling made the span shorter than the
    // line, so the window opens just before the line instead.
    if (lo > hi) lo = hi = std::clamp(wish.keep->start - kAirBefore, wish.part.start, wish.part.end - span);
  }
  double start = std::clamp(wish.anchor, lo, hi);
  double nearest = kShotReach;
  for (double shot : shots) {
    // Reach is measured from the anchor, not from the clamped start, and exactly kShotReach still
    // counts.
    if (shot < lo || shot > hi || std::abs(shot - wish.anchor) > nearest) continue;
    nearest = std::abs(shot - wish.anchor);
    start = shot;
  }
  return start;
}

}  // namespace

std::vector<Stretch> planWindows(const std::vector<WindowWish>& wishes, const std::vector<double>& shots, double total,
                                 double duration) {
  std::vector<double> lengths = shareLengths(wishes, total);
  std::vector<Stretch> windows;
  // Rounded down, because rounding to nearest could pass the film's end: 12.3456 gives 12.345, not
  // 12.346.
  double last = std::floor(duration * 1000.0) / 1000.0;
  for (size_t i = 0; i < wishes.size(); ++i) {
    double start = placeStart(wishes[i], lengths[i], shots);
    windows.push_back({millis(start), std::min(millis(start + lengths[i]), last)});
  }
  return windows;
}

std::vector<Stretch> equalParts(double duration, size_t parts) {
  std::vector<Stretch> stretches;
  double size = duration / static_cast<double>(std::max<size_t>(parts, 1));
  for (size_t i = 0; i < parts; ++i) {
    // The last part ends on `duration` itself, so rounding in the product cannot leave a gap.
    stretches.push_back({size * static_cast<double>(i), i + 1 == parts ? duration : size * static_cast<double>(i + 1)});
  }
  return stretches;
}

}  // namespace mireval::cloud::writing
