/*
 * Decodes UTF-8 into characters and classifies them. splitUtf8 walks the text with decodeOne, and
 * trimSpace and joinUtf8 work on the resulting list. Bytes that fail to decode stay in that list,
 * so joining the full range gives back the original bytes. The characters are views, so the text
 * must outlive them.
 */
#include "media/utf8_text.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace mireval::media {
namespace {

// Length and value of the well-formed sequence at the start of `s`, or 0 for an invalid lead.
std::pair<size_t, char32_t> decodeOne(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // Needs at least one byte; splitUtf8 calls it only before the end of the text.
  unsigned char lead = byte(0);
  if (lead < 0x80) return {1, lead};
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (length == 0 || length > s.size()) return {0, 0};
  // The mask keeps the lead's payload bits, and the loop appends six per following byte. For 中 (E4
  // B8 AD) the value goes 0x4, 0x138, 0x4E2D.
  char32_t code = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Two-byte forms need no check here, because the leads C0 and C1 already got length 0.
  bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return {0, 0};
  return {length, code};
}

// Both ends are included.
struct Range {
  char32_t first, last;
};

constexpr std::array kHan{
    Range{0x2E80, 0x2E99},   Range{0x2E9B, 0x2EF3},   Range{0x2F00, 0x2FD5},   Range{0x3005, 0x3005},
    Range{0x3007, 0x3007},   Range{0x3021, 0x3029},   Range{0x3038, 0x303B},   Range{0x3400, 0x4DBF},
    Range{0x4E00, 0x9FFF},   Range{0xF900, 0xFA6D},   Range{0xFA70, 0xFAD9},   Range{0x16FE2, 0x16FE3},
    Range{0x16FF0, 0x16FF1}, Range{0x20000, 0x2A6DF}, Range{0x2A700, 0x2B739}, Range{0x2B740, 0x2B81D},
    Range{0x2B820, 0x2CEA1}, Range{0x2CEB0, 0x2EBE0}, Range{0x2F800, 0x2FA1D}, Range{0x30000, 0x3134A},
    Range{0x31350, 0x323AF},
};

}  // namespace

std::vector<Utf8Char> splitUtf8(std::string_view text) {
  std::vector<Utf8Char> chars;
  // A character takes at least one byte, so the byte count is an upper bound.
  chars.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    auto [length, code] = decodeOne(text.substr(at));
    if (length == 0) {
      // Only one byte is consumed, so decoding resumes at the very next one: E4 B8 followed by "a"
      // gives two invalid characters and then a valid "a".
      chars.push_back({text.substr(at, 1), 0xFFFD, false});
      ++at;
      continue;
    }
    chars.push_back({text.substr(at, length), code, true});
    at += length;
  }
  return chars;
}

std::string joinUtf8(const std::vector<Utf8Char>& chars, size_t from, size_t to) {
  std::string out;
  // A `to` past the end is cut to the list's size.
  for (size_t i = from; i < to && i < chars.size(); ++i) out += chars[i].bytes;
  return out;
}

bool isHan(char32_t c) {
  return std::any_of(kHan.begin(), kHan.end(), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The run of typographic spaces; the zero-width space U+200B lies just outside it.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// An invalid byte stops the trimming on its side. Text of white space alone gives an empty string.
std::string trimSpace(std::string_view text) {
  auto chars = splitUtf8(text);
  size_t begin = 0, end = chars.size();
  while (begin < end && chars[begin].valid && isSpace(chars[begin].code)) ++begin;
  while (end > begin && chars[end - 1].valid && isSpace(chars[end - 1].code)) --end;
  return joinUtf8(chars, begin, end);
}

}  // namespace mireval::media
