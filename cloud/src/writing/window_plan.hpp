// Where each segment's window lies in the film: every segment owns one part of the film, so windows
// stay in order and never overlap; their lengths share the target duration; each starts on a shot
// change when one lies close to where it would best start. Pure functions, thread-safe.
#pragma once

#include <optional>
#include <vector>

namespace mireval::cloud::writing {

// How far (seconds) a window's start moves to reach a shot change.
inline constexpr double kShotReach = 4.0;

struct Stretch {
  double start{0};
  double end{0};
};

struct WindowWish {
  Stretch part;                 // the window stays inside
  double anchor{0};             // where it would best start
  std::optional<Stretch> keep;  // a line that must be heard whole: the window's length is the line's
};

// One window per wish, with lengths adding up to `total` as far as the parts allow: windows that keep a
// line get the line (with a little air), the others share the rest equally; what the others cannot
// take grows the line windows. Times rounded to milliseconds, inside [0, duration].
std::vector<Stretch> planWindows(const std::vector<WindowWish>& wishes, const std::vector<double>& shots, double total,
                                 double duration);

// `parts` equal parts of [0, duration].
std::vector<Stretch> equalParts(double duration, size_t parts);

}  // namespace mireval::cloud::writing
