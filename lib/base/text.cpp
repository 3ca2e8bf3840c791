/*
 * Folds case byte by byte without the C locale, so the bytes of multi-byte UTF-8 characters stay
 * unchanged.
 */
#include "base/text.hpp"

#include <algorithm>

namespace mireval::text {
namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string asciiLower(std::string_view s) {
  std::string out{s};
  std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths: "ab" and "ABC" differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

}  // namespace mireval::text
