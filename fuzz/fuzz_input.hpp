// Small helpers shared by the fuzz targets: the input as text, and cutting it into fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mireval::fuzz {

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Takes the text up to the first `separator` (or all of it) off the front of `rest`.
inline std::string_view takeField(std::string_view& rest, char separator = '\n') {
  size_t end = rest.find(separator);
  std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return field;
}

}  // namespace mireval::fuzz
