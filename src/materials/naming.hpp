// Small naming rules shared by the material import, the voice library and the media tools: the
// extension of a path as users see it, and the clock readings that working-file names are made from.
// Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mireval::materials {

// The text from the last "." that follows the last "/" or "\" (dot included; case kept), or "" when
// the last component has no dot. A name that is only an extension (".jpg") is all extension.
std::string extensionOf(std::string_view path);

// The Unix time now, in seconds and in nanoseconds.
int64_t unixSeconds();
int64_t unixNanos();

}  // namespace mireval::materials
