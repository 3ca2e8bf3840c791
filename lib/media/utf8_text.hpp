// UTF-8 walking for the subtitle code: texts are cut between whole characters, and widths and scripts
// are judged per character. Bytes that do not decode are kept as one-byte characters marked invalid.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mireval::media {

struct Utf8Char {
  std::string_view bytes;  // points into the decoded text
  char32_t code{0};        // U+FFFD for an invalid byte
  bool valid{true};
};

std::vector<Utf8Char> splitUtf8(std::string_view text);
std::string joinUtf8(const std::vector<Utf8Char>& chars, size_t from, size_t to);

// Han script (Unicode 15 Scripts.txt): unified ideographs and extensions, compatibility ideographs,
// radicals, and marks such as 々 and 〇.
bool isHan(char32_t c);
// Unicode White_Space.
bool isSpace(char32_t c);
// The text without leading and trailing white space.
std::string trimSpace(std::string_view text);

}  // namespace mireval::media
