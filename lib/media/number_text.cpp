/*
 * Numbers are written and read independently of the process locale, through fmt and
 * std::from_chars. Both parsers accept a text only when the conversion stops exactly at its end,
 * so "12px" is refused. They strip a leading plus themselves because from_chars does not accept
 * one.
 */
#include "media/number_text.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace mireval::media {

std::string shortestDecimal(double value) {
  return fmt::format("{}", value);
}

Result<double> parseDouble(std::string_view text) {
  auto invalid = [&] { return fail(errors::format("strconv.ParseFloat: parsing \"{}\": invalid syntax", text)); };
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // The sign is already consumed and from_chars would take a further minus, so "--5" has to be
  // stopped here.
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return invalid();
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    return fail(errors::format("strconv.ParseFloat: parsing \"{}\": value out of range", text));
  }
  if (ec != std::errc{} || end != digits.data() + digits.size()) return invalid();
  return negative ? -value : value;
}

std::optional<long long> parseDecimalInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large for long long also sets ec and yields nothing.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace mireval::media
