#include "base/utf8_path.hpp"

#include "base/wide_text.hpp"

namespace mireval::utf8_path {

// libstdc++'s own UTF-8 conversions throw on bytes that are not UTF-8; the system's replace them.
std::filesystem::path pathOf(std::string_view utf8) {
  return std::filesystem::path{wide_text::widen(utf8)};
}

std::string textOf(const std::filesystem::path& path) {
  return wide_text::narrow(path.native());
}

}  // namespace mireval::utf8_path
