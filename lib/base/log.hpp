// The console log: one line per message, "YYYY/MM/DD HH:MM:SS message" in local time, on stderr.
// Thread-safe. Tokens and passwords must never be passed here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace mireval::log {

void line(std::string_view message);

template <class... Args>
void info(fmt::format_string<Args...> pattern, Args&&... args) {
  line(fmt::format(pattern, std::forward<Args>(args)...));
}

// Several values joined by single blanks, the way a plain print of a list reads.
template <class... Args>
void println(const Args&... values) {
  std::string text;
  ((text += (text.empty() ? "" : " "), text += fmt::format("{}", values)), ...);
  line(text);
}

// Replaces where lines go (the message without the time stamp); an empty function restores stderr.
// Meant for tests that assert on what was logged.
using Sink = std::function<void(std::string_view message)>;
void setSink(Sink sink);

}  // namespace mireval::log
