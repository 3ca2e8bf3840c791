#include "base/utf8_path.hpp"

namespace mireval::utf8_path {

// A POSIX path is bytes: the UTF-8 text is the native name, valid or not.
std::filesystem::path pathOf(std::string_view utf8) {
  return std::filesystem::path{std::string{utf8}};
}

std::string textOf(const std::filesystem::path& path) {
  return path.native();
}

}  // namespace mireval::utf8_path
