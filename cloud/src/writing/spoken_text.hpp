// How long a narration takes to speak, and how to make one fit a window. A narration is measured in
// spoken units: one per Chinese, Japanese or Korean character, one and a half per Latin word (numbers
// included); punctuation and blanks cost nothing. Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mireval::cloud::writing {

// Spoken units per second at rate 1.0: Chinese narration runs at four to five characters a second.
inline constexpr double kUnitsPerSecond = 4.5;

double spokenUnits(std::string_view text);

// The most units a narration may have to be spoken inside `seconds` at `rate` (1.0 = normal).
double unitBudget(double seconds, double rate);

// The text cut to at most `budget` units: whole clauses (split after ，、；：,;:) while they fit, else
// the first clause cut by characters and closed with "…". Unchanged when it already fits.
std::string shortenToBudget(std::string_view text, double budget);

// The text without surrounding blanks, quote marks and closing punctuation (。，、；,.;), its inner
// runs of blanks made one.
std::string cleanLine(std::string_view text);

// Sentences of the text, each with its closing mark, split after 。！？；… ! ? ; a line break, and a
// "." followed by a blank or the end. Blank pieces are dropped.
std::vector<std::string> splitSentences(std::string_view text);

}  // namespace mireval::cloud::writing
