// Percent-decoding of request targets. Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mireval::resource {

// A path segment's decoding: "%XX" becomes the byte, "+" stays "+". Nothing for a malformed escape.
std::optional<std::string> decodePath(std::string_view text);

// The first value of `name` in a query string, decoded once the way form queries are ("+" is a blank,
// "%XX" the byte). Pairs whose escapes are malformed are skipped, as if they were absent.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

}  // namespace mireval::resource
