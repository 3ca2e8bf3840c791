/*
 * Turns a text into timed subtitle lines. AutoCalculate drives the other functions in a fixed
 * order: intelligentSplit cuts the text into pieces, splitEvenly halves those still too wide,
 * mergeShortSegments rejoins short neighbours, and the widths of the resulting lines divide the
 * duration. Width and script are judged on the characters splitUtf8 yields, so cuts fall between
 * them. Nothing is kept between calls.
 */
#include "media/subtitle_layout.hpp"

#include <cmath>
#include <cstdlib>
#include <numeric>

#include <fmt/format.h>

#include "media/utf8_text.hpp"

namespace mireval::media {
namespace {

// The apostrophe and the blank are absent: "don't" stays whole, and intelligentSplit decides about
// a blank by the script of the piece before it.
constexpr std::u32string_view kSplitSet = U"?,.、;:!…？，。；：！\"";

int charWidth(const Utf8Char& c) {
  if (!c.valid) return 1;
  return isHan(c.code) || (c.code >= 0xFF00 && c.code <= 0xFFEF) ? 2 : 1;
}

int widthOf(const std::vector<Utf8Char>& chars, size_t from, size_t to) {
  int width = 0;
  for (size_t i = from; i < to; ++i) width += charWidth(chars[i]);
  return width;
}

// Han characters among the non-blank ones, counted as a text grows so that a long text is judged
// without reading it again for every blank.
struct ScriptCount {
  int counted{0};
  int han{0};
  void add(const Utf8Char& c) {
    // Only U+0020 is skipped; a tab or an ideographic space counts as a non-Han character.
    if (c.valid && c.code == U' ') return;
    ++counted;
    if (c.valid && isHan(c.code)) ++han;
  }
  // The comparison is strict: in "AB中文" 2 of 4 are Han, exactly half, so it is not mainly Chinese.
  // Neither is an empty count.
  bool mainlyChinese() const { return counted != 0 && static_cast<double>(han) / counted > 0.5; }
};

void appendNonEmpty(std::vector<std::string>& out, std::string_view piece) {
  // Trimming removes the blank a piece keeps when punctuation follows it, and a piece of white
  // space alone disappears.
  std::string trimmed = trimSpace(piece);
  if (!trimmed.empty()) out.push_back(std::move(trimmed));
}

}  // namespace

int getDisplayWidth(std::string_view text) {
  auto chars = splitUtf8(text);
  return widthOf(chars, 0, chars.size());
}

bool isMainlyChinese(std::string_view text) {
  ScriptCount script;
  for (const auto& c : splitUtf8(text)) script.add(c);
  return script.mainlyChinese();
}

std::vector<std::string> intelligentSplit(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  ScriptCount script;  // of `piece`
  // `script` describes `piece`, so both are reset together; a stale count would judge the next
  // piece by the last one's characters.
  auto cut = [&] {
    appendNonEmpty(out, piece);
    piece.clear();
    script = {};
  };
  for (const auto& c : splitUtf8(text)) {
    if (c.valid && kSplitSet.find(c.code) != std::u32string_view::npos) {
      cut();
    } else if (c.valid && c.code == U' ') {
      if (piece.empty()) continue;
      // "你好 world foo" is cut after "你好", but "world foo" stays one piece because its blank
      // follows Latin text.
      if (script.mainlyChinese()) {
        cut();
      } else {
        piece += ' ';
      }
    } else {
      piece += c.bytes;
      script.add(c);
    }
  }
  // What follows the last cut has no mark behind it to trigger `cut`.
  appendNonEmpty(out, piece);
  return out;
}

std::vector<std::string> splitEvenly(std::string_view text, int maxWidth) {
  auto chars = splitUtf8(text);
  // widthBefore[i]: the width of the first i characters.
  std::vector<int> widthBefore(chars.size() + 1, 0);
  for (size_t i = 0; i < chars.size(); ++i) widthBefore[i + 1] = widthBefore[i] + charWidth(chars[i]);
  const int total = widthBefore.back();
  // A single character cannot be cut; returning it keeps the recursion finite for tiny maxima.
  if (total <= maxWidth || chars.size() < 2) return {std::string{text}};
  // The search starts at the middle character and shifts k towards balance. For "中文中文abcd" k = 4
  // gives widths 8 and 4, so k drops to 3, where both sides are 6. k stays between 1 and size - 1:
  // neither side is without characters, so the recursion works on ever shorter texts.
  size_t k = chars.size() / 2;
  for (size_t step = 0; step <= chars.size(); ++step) {
    int left = widthBefore[k];
    int right = total - left;
    if (std::abs(left - right) <= 2) break;
    if (left < total / 2) {
      if (k + 1 < chars.size()) ++k;
    } else if (k > 1) {
      --k;
    }
  }
  // Trimming can leave a half empty, which comes back as one empty string; AutoCalculate drops
  // those.
  std::vector<std::string> out = splitEvenly(trimSpace(joinUtf8(chars, 0, k)), maxWidth);
  for (auto& part : splitEvenly(trimSpace(joinUtf8(chars, k, chars.size())), maxWidth)) {
    out.push_back(std::move(part));
  }
  return out;
}

// `prev` is the line still being built; it goes to `out` once the next piece cannot join it. With
// maxWidth 10, "one", "two", "three" become "one two" (7 cells) and "three", since joining all
// three would take 13.
std::vector<std::string> mergeShortSegments(const std::vector<std::string>& pieces, int maxWidth) {
  if (pieces.size() < 2) return pieces;
  std::vector<std::string> out;
  std::string prev;
  bool havePrev = false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string cur = pieces[i];
    if (havePrev) {
      // One mainly Chinese neighbour is enough to keep the two apart.
      if (!isMainlyChinese(prev) && !isMainlyChinese(cur)) {
        std::string joined = prev + " " + cur;
        if (getDisplayWidth(joined) > maxWidth) {
          out.push_back(prev);
        } else {
          cur = std::move(joined);
        }
      } else {
        out.push_back(prev);
      }
    }
    // No later piece will push the line in progress, so the last round does it.
    if (i + 1 == pieces.size() && !cur.empty()) out.push_back(cur);
    prev = std::move(cur);
    havePrev = true;
  }
  return out;
}

std::string formatTime(bool assTime, double seconds) {
  double x = seconds;
  // Casting truncates, so hours, minutes and seconds are peeled off in turn and x keeps the rest:
  // 3661.5 gives 1, 1, 1 and 0.5, printed as "01:01:01.50" or "01:01:01,500".
  int h = static_cast<int>(x / 3600);
  x -= h * 3600.0;
  int m = static_cast<int>(x / 60);
  x -= m * 60.0;
  int s = static_cast<int>(x);
  if (!assTime) {
    return fmt::format("{:02d}:{:02d}:{:02d},{:03d}", h, m, s, static_cast<int>(std::round((x - s) * 1000)));
  }
  return fmt::format("{:02d}:{:02d}:{:02d}.{:02d}", h, m, s, static_cast<int>(std::round((x - s) * 100)));
}

std::vector<SubtitleLine> AutoCalculate(std::string_view text, int maxWidth, bool assTime, bool quote,
                                        double startSeconds, double durationSeconds) {
  std::vector<std::string> fitted;
  for (const auto& piece : intelligentSplit(text)) {
    std::string trimmed = trimSpace(piece);
    if (trimmed.empty()) continue;
    if (getDisplayWidth(trimmed) > maxWidth) {
      for (auto& part : splitEvenly(trimmed, maxWidth)) {
        if (!part.empty()) fitted.push_back(std::move(part));
      }
    } else {
      fitted.push_back(std::move(trimmed));
    }
  }
  std::vector<std::string> lines = mergeShortSegments(fitted, maxWidth);
  std::vector<int> widths;
  for (const auto& line : lines) widths.push_back(getDisplayWidth(line));
  // Lines are non-empty here and a character is at least 1 wide, so `total` is above zero whenever
  // the loop below divides by it.
  const int total = std::accumulate(widths.begin(), widths.end(), 0);

  std::vector<SubtitleLine> out;
  double cursor = startSeconds;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string start = formatTime(assTime, cursor);
    // Widths 4 and 6 over 5 seconds from 10 give 10–12 and 12–15. The cursor stays unrounded;
    // rounding happens only in the printed text and does not add up over the lines.
    cursor = static_cast<double>(widths[i]) / total * durationSeconds + cursor;
    // Quotes are added after measuring, so they take no share of the time and may push a line past
    // maxWidth.
    out.push_back({std::move(start), formatTime(assTime, cursor), quote ? "\"" + lines[i] + "\"" : lines[i]});
  }
  return out;
}

}  // namespace mireval::media
