/*
 * Measures narration in spoken units and cuts, cleans or splits it by that measure and by its
 * punctuation. decodeAt turns UTF-8 into code points, spokenUnits adds up their cost, and
 * shortenToBudget compares that sum with a budget such as the one unitBudget derives from a
 * window's seconds. cleanLine and splitSentences work on bytes and whole marks instead, which
 * suits UTF-8 because an ASCII byte does not occur inside a longer sequence.
 */
#include "writing/spoken_text.hpp"

#include <algorithm>
#include <cmath>

namespace mireval::cloud::writing {
namespace {

struct CodePoint {
  char32_t value;
  size_t bytes;
};

// One UTF-8 sequence; a broken one counts as a single replacement character.
CodePoint decodeAt(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // The lead byte's high bits give the length: 110 means two bytes, 1110 three and 11110 four. A
  // stray continuation byte matches none of them and gets 0.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // Consuming one byte for a broken or cut-off sequence keeps callers moving forward and lets
  // decoding pick up again at the next lead byte.
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  if (length == 1) return {lead, 1};
  // Shifting 0x7F by the length leaves just the payload bits of the lead byte, for example 0x0F
  // for a three-byte sequence.
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  return {value, length};
}

bool isWideLetter(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF);
}

bool isWordLetter(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F);
}

constexpr std::string_view kClauseEnds[] = {"，", "、", "；", "：", ",", ";", ":"};
constexpr std::string_view kWideStops[] = {"。", "！", "？", "；", "…"};
constexpr std::string_view kTrailing[] = {"。", "，", "、", "；", ",", ".", ";", " "};
constexpr std::string_view kBlank[] = {" "};
constexpr std::string_view kQuotes[] = {"“", "”", "「", "」", "『", "』", "\"", "'", "‘", "’", "《", "》"};

// The longest prefix of `text` (cut at a code point) of at most `budget` units.
std::string_view prefixWithin(std::string_view text, double budget) {
  size_t at = 0;
  while (at < text.size()) {
    CodePoint cp = decodeAt(text, at);
    // A word is charged in full at its first letter, so once that letter fits the rest of the word
    // does too, and the cut does not fall inside it.
    if (spokenUnits(text.substr(0, at + cp.bytes)) > budget) break;
    at += cp.bytes;
  }
  return text.substr(0, at);
}

template <size_t N>
bool stripPrefix(std::string& text, const std::string_view (&marks)[N]) {
  for (std::string_view mark : marks) {
    if (text.starts_with(mark)) return text.erase(0, mark.size()), true;
  }
  return false;
}

template <size_t N>
bool stripSuffix(std::string& text, const std::string_view (&marks)[N]) {
  for (std::string_view mark : marks) {
    if (text.ends_with(mark)) return text.erase(text.size() - mark.size()), true;
  }
  return false;
}

std::string trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Walks the code points and charges a word when it begins, so “Python 很好” costs 1.5 + 1 + 1 = 3.5.
// Anything that is not a word letter ends the word: “3.5” counts as two words, 3 units.
double spokenUnits(std::string_view text) {
  double units = 0;
  bool inWord = false;
  for (size_t at = 0; at < text.size();) {
    CodePoint cp = decodeAt(text, at);
    at += cp.bytes;
    bool word = isWordLetter(cp.value);
    if (word && !inWord) units += 1.5;
    if (isWideLetter(cp.value)) units += 1;
    inWord = word;
  }
  return units;
}

// Rounded down to whole units: 3 seconds at rate 1.0 allow 13.5, hence 13. Negative seconds give
// 0, and rates outside 0.5 to 2.0 are pulled to the nearer bound.
double unitBudget(double seconds, double rate) {
  return std::floor(std::max(0.0, seconds) * kUnitsPerSecond * std::clamp(rate, 0.5, 2.0));
}

std::string shortenToBudget(std::string_view text, double budget) {
  if (spokenUnits(text) <= budget) return std::string(text);
  size_t kept = 0;  // end of the last whole clause that fits
  for (size_t at = 0; at < text.size();) {
    auto end =
        std::ranges::find_if(kClauseEnds, [&](std::string_view mark) { return text.substr(at).starts_with(mark); });
    if (end == std::end(kClauseEnds)) {
      at += decodeAt(text, at).bytes;
      continue;
    }
    // The text before this mark is measured, without the mark. With a budget of 5, “你好，世界，再见”
    // passes at 2 and 4 units and becomes “你好，世界”. The tail after the last mark needs no test, as
    // the whole text is already known not to fit.
    if (spokenUnits(text.substr(0, at)) > budget) break;
    kept = at;
    at += end->size();
  }
  if (kept > 0) return std::string(text.substr(0, kept));
  return std::string(prefixWithin(text, budget)) + "…";
}

std::string cleanLine(std::string_view text) {
  std::string line;
  bool blank = false;
  for (char c : trimmed(text)) {
    bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (space && blank) continue;
    line += space ? ' ' : c;
    blank = space;
  }
  // Quotes and blanks may be nested in any order, so stripping repeats until neither is found at
  // the front.
  while (stripPrefix(line, kQuotes) || stripPrefix(line, kBlank)) {
  }
  // “！” and “？” are not in kTrailing and therefore stay at the end of the line.
  while (stripSuffix(line, kQuotes) || stripSuffix(line, kTrailing)) {
  }
  return line;
}

std::vector<std::string> splitSentences(std::string_view text) {
  std::vector<std::string> sentences;
  std::string current;
  auto flush = [&] {
    std::string s = trimmed(current);
    if (!s.empty()) sentences.push_back(std::move(s));
    current.clear();
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      flush();
      ++i;
      continue;
    }
    auto wide =
        std::ranges::find_if(kWideStops, [&](std::string_view stop) { return text.substr(i).starts_with(stop); });
    if (wide != std::end(kWideStops)) {
      current += *wide;
      i += wide->size();
      flush();
      continue;
    }
    char c = text[i++];
    current += c;
    bool narrowStop = c == '!' || c == '?' || c == ';';
    // `i` already points past the period, so “3.5” stays whole while “End. Next” is split.
    bool period = c == '.' && (i == text.size() || text[i] == ' ' || text[i] == '\n');
    if (narrowStop || period) flush();
  }
  flush();
  return sentences;
}

}  // namespace mireval::cloud::writing
