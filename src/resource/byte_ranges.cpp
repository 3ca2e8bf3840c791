/*
 * Turns the text of a Range header into offset and length pairs that lie inside the file.
 * planRanges cuts the header at its commas, resolve parses each item and clips it to the size, and
 * number reads the digits. A syntax error in one item gives up the whole header and returns the
 * default plan, WholeFile, while a well-formed item outside the file is only left out.
 */
#include "resource/byte_ranges.hpp"

#include <charconv>
#include <optional>

namespace mireval::resource {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) return UINT64_MAX;  // larger than any file: clamped below
  // from_chars stops at the first character that is not a digit, so the end check is what rejects
  // "12x".
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool startsWithBytesUnit(std::string_view h) {
  constexpr std::string_view unit = "bytes=";
  if (h.size() < unit.size()) return false;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    char c = h[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != unit[i]) return false;
  }
  return true;
}

// valid means the text parsed. Valid without satisfiable is a correct range that selects nothing,
// which planRanges counts but does not keep.
struct ResolvedRange {
  bool valid{false};
  std::optional<ByteRange> satisfiable;
};

ResolvedRange resolve(std::string_view text, uint64_t size) {
  auto dash = text.find('-');
  if (dash == std::string_view::npos) return {};
  auto firstText = trim(text.substr(0, dash));
  auto lastText = trim(text.substr(dash + 1));
  if (firstText.empty()) {  // suffix: the last N bytes
    auto suffix = number(lastText);
    if (!suffix) return {};
    if (*suffix == 0 || size == 0) return {.valid = true};
    // "-500" on 1000 bytes gives offset 500 and length 500; on 200 bytes it gives the whole file.
    uint64_t n = std::min(*suffix, size);
    return {.valid = true, .satisfiable = ByteRange{size - n, n}};
  }
  auto first = number(firstText);
  if (!first) return {};
  uint64_t last = UINT64_MAX;
  if (!lastText.empty()) {
    auto l = number(lastText);
    if (!l || *l < *first) return {};
    last = *l;
  }
  // Has to come before size - 1: with an empty file every start returns here, so the subtraction
  // cannot wrap.
  if (*first >= size) return {.valid = true};
  last = std::min(last, size - 1);
  return {.valid = true, .satisfiable = ByteRange{*first, last - *first + 1}};
}

}  // namespace

RangePlan planRanges(std::string_view header, uint64_t size) {
  if (!startsWithBytesUnit(header)) return {};
  std::string_view rest = header.substr(6);
  RangePlan plan;
  std::size_t rangeCount = 0;
  uint64_t total = 0;
  // The count test lets "bytes=" into the loop once, where the empty item ends it as unparseable.
  while (!rest.empty() || rangeCount == 0) {
    auto comma = rest.find(',');
    auto item = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (item.empty()) {
      if (rest.empty() && rangeCount == 0) return {};
      continue;
    }
    auto resolved = resolve(item, size);
    if (!resolved.valid) return {};
    if (++rangeCount > kMaxRanges) return {};
    if (resolved.satisfiable) {
      total += resolved.satisfiable->length;
      plan.ranges.push_back(*resolved.satisfiable);
    }
  }
  if (plan.ranges.empty()) return {.outcome = RangeOutcome::Unsatisfiable};
  // Example: "0-99,50-149" on 150 bytes asks for 200, so the plan is discarded.
  if (plan.ranges.size() > 1 && total > size) return {};
  plan.outcome = RangeOutcome::Partial;
  return plan;
}

}  // namespace mireval::resource
