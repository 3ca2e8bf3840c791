// The Range request header (bytes unit) resolved against a representation's size, as RFC 9110 section
// 14 says: a header that does not parse is ignored, ranges that start past the end are dropped, and a
// set with nothing left is unsatisfiable. Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace mireval::resource {

struct ByteRange {
  uint64_t first{0};
  uint64_t length{0};

  uint64_t last() const { return first + length - 1; }
  bool operator==(const ByteRange&) const = default;
};

enum class RangeOutcome {
  WholeFile,      // no usable Range header: answer 200 with everything
  Partial,        // answer 206 with `ranges`
  Unsatisfiable,  // answer 416
};

struct RangePlan {
  RangeOutcome outcome{RangeOutcome::WholeFile};
  std::vector<ByteRange> ranges;
};

// More ranges than this, or ranges that together ask for more than the whole file, are answered with the
// whole file instead: a request that cuts a file into countless overlapping pieces gains nothing.
inline constexpr std::size_t kMaxRanges = 64;

RangePlan planRanges(std::string_view header, uint64_t size);

}  // namespace mireval::resource
