// Breaking a narration sentence into subtitle lines that fit a display width, and sharing the
// segment's speaking time among them by width. Widths are in half-width cells: a Han character or a
// full-width form (U+FF00–U+FFEF) counts 2, everything else 1. Pure functions; none fails; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mireval::media {

struct SubtitleLine {
  std::string Start;  // "HH:MM:SS.cc" (or "HH:MM:SS,mmm" without the ASS form)
  std::string End;
  std::string Text;

  bool operator==(const SubtitleLine&) const = default;
};

// Lines of at most `maxWidth` cells (where the text allows), timed from `startSeconds` over
// `durationSeconds` in proportion to their widths; consecutive lines share their boundary time and the
// last ends at start + duration. `assTime` picks the ASS time form (the application always passes
// true); `quote` wraps every line in ASCII double quotes. An empty or punctuation-only text yields none.
std::vector<SubtitleLine> AutoCalculate(std::string_view text, int maxWidth, bool assTime, bool quote,
                                        double startSeconds, double durationSeconds);

// The steps of AutoCalculate, exposed for their own use and tests.
int getDisplayWidth(std::string_view text);
// More than half of the non-blank characters are Han.
bool isMainlyChinese(std::string_view text);
// Cut at punctuation (which is dropped), and at blanks after mainly-Chinese pieces.
std::vector<std::string> intelligentSplit(std::string_view text);
// Halve an over-wide text at the character where both sides' widths differ by at most 2, recursively.
std::vector<std::string> splitEvenly(std::string_view text, int maxWidth);
// Join neighbouring pieces that are both not mainly Chinese with a blank while they fit.
std::vector<std::string> mergeShortSegments(const std::vector<std::string>& pieces, int maxWidth);
// "%02d:%02d:%02d.%02d" (hundredths rounded half away from zero; 100 is printed as it is), or with
// `assTime` false "%02d:%02d:%02d,%03d" with milliseconds.
std::string formatTime(bool assTime, double seconds);

}  // namespace mireval::media
