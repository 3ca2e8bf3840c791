// HTTP dates: written as IMF-fixdate, read in all three forms HTTP/1.1 recipients must accept
// (IMF-fixdate, RFC 850, asctime). Pure functions, thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mireval::resource {

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::string formatHttpDate(std::chrono::sys_seconds t);
// Nothing when the text is not a valid date in one of the three forms.
std::optional<std::chrono::sys_seconds> parseHttpDate(std::string_view text);

}  // namespace mireval::resource
