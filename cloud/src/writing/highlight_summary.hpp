// The highlight list as the storyboard editor reads it: the JSON text {"highlight", "pain", "romance",
// "twist"}, each a list of {"start", "end", "picture"} with times as "MM:SS.mmm" (minutes grow past 59).
#pragma once

#include <string>

#include "writing/writer.hpp"

namespace mireval::cloud::writing {

std::string summaryText(const Highlights& highlights);

// "MM:SS.mmm" of a time in seconds.
std::string minutesSeconds(double seconds);

}  // namespace mireval::cloud::writing
