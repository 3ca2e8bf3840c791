// Paths are UTF-8 text inside the program. std::filesystem reads a plain std::string in the system's
// narrow encoding, which on Windows is the ANSI code page, never UTF-8 (the C runtime MinGW links has no
// UTF-8 locale): a Chinese folder name would become another name there. These two conversions say
// "this text is UTF-8" and are the identity on POSIX. Thread-safe; never fail.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mireval::utf8_path {

inline std::filesystem::path pathOf(std::string_view utf8) {
  return std::filesystem::path{std::u8string_view{reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()}};
}

inline std::string textOf(const std::filesystem::path& path) {
  auto text = path.u8string();
  return std::string{text.begin(), text.end()};
}

}  // namespace mireval::utf8_path
