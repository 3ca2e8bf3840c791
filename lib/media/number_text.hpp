// Number-to-text and text-to-number conversions shared by the command builders and the probes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mireval::media {

// The shortest decimal text that reads back as exactly `value` (12.5, 0, 73.04, 57.599999999999994).
std::string shortestDecimal(double value);

// A whole text as a double (an optional sign, decimal or exponent form, "inf"/"nan"); anything else,
// including surrounding blanks, fails with "strconv.ParseFloat: parsing "TEXT": invalid syntax".
Result<double> parseDouble(std::string_view text);

// A whole text as a decimal integer with an optional sign; nothing for anything else.
std::optional<long long> parseDecimalInteger(std::string_view text);

}  // namespace mireval::media
