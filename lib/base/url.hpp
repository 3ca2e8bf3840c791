// Percent-decoding of URL parts. Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mireval::url {

// "%XX" becomes the byte; with `plusIsBlank` (form queries) "+" becomes a blank, else it stays.
// Nothing for a malformed escape.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsBlank);

}  // namespace mireval::url
