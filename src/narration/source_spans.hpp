// The heart of the assembly: which stretch of the source is cut for every segment, so that the picture
// of a narration segment lasts exactly as long as its speech.
#pragma once

#include <vector>

#include "cloud_client/narrate_records.hpp"

namespace mireval::narration {

// Rounds to the nearest millisecond, halves away from zero.
double roundToMillisecond(double seconds);

// The first index k ≥ 1 where segment k starts before segment k−1 ends while the two segments after k
// each start after the previous one ends (an opening that jumps around, such as a teaser, precedes it);
// 0 when there is none.
std::size_t restartIndex(const std::vector<cloud_client::NarrateSegment>& segments);

// Computes ClipStart, ClipEnd, NewStart and AudioDuration (the speech length on entry) of every segment
// against a source of `sourceSeconds`, and replaces the list by the accepted segments in their order.
// Segments without a stretch, wholly before the last clip, outside the source or too short are dropped.
void ParseStartAndEndTime(std::vector<cloud_client::NarrateSegment>& segments, double sourceSeconds);

}  // namespace mireval::narration
