// ASCII case helpers for protocol tokens (header names, schemes, extensions). Not for user text: only
// A-Z are folded. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace mireval::text {

std::string asciiLower(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace mireval::text
