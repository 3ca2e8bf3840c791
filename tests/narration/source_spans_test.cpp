/*
 * Checks how ParseStartAndEndTime turns script segments into clip windows of the source video, and
 * how restartIndex finds the place where a script jumps back to the beginning. Times are in
 * seconds. The segments are changed in place and in order: each window depends on where the last
 * one ended, NewStart is the sum of the lengths kept so far, and a segment without usable room is
 * removed from the vector.
 */
#include <gtest/gtest.h>

#include "narration/source_spans.hpp"

namespace mireval::narration {
namespace {

// The stretch the script asks for and the length of its speech. An ost of 1 keeps the source
// sound, and segmentsOf then leaves the narration empty.
struct In {
  double start, end, speech;
  int ost{0};
  std::string narration{"一句解说"};
};
struct Out {
  double clipStart, clipEnd, newStart;
};

std::vector<cloud_client::NarrateSegment> segmentsOf(const std::vector<In>& in) {
  std::vector<cloud_client::NarrateSegment> out;
  int64_t id = 1;
  for (const auto& s : in) {
    cloud_client::NarrateSegment seg;
    seg.ID = id++;
    seg.Start = s.start;
    seg.End = s.end;
    seg.AudioDuration = s.speech;
    seg.OST = s.ost;
    seg.Narration = s.ost == 1 ? "" : s.narration;
    out.push_back(seg);
  }
  return out;
}

}  // namespace

// Speech sets the length of a narrated window: 10 plus 6 seconds of speech ends at 16. A window
// that would pass the end is moved back whole, so 95 to 103 in a source of 100 becomes 92 to 100.
// If that would reach into the previous clip, as with one ending at 94, the segment is dropped.
TEST(SourceSpansTest, WindowsFollowTheSpeechAndThePreviousClip) {
  // Source sound is cut, not moved, because it belongs to its pictures: 40 to 50 after a clip
  // ending at 45 becomes 45 to 50, and 96 to 104 after one ending at 97 becomes 97 to 100.
  struct Case {
    const char* name;
    std::vector<In> in;
    double source;
    // Shorter than the input where segments are dropped.
    std::vector<Out> expected;
  } cases[] = {
      {"speech sets the length", {{10, 20, 6}, {21, 30, 5}}, 100, {{10, 16, 0}, {21, 26, 6}}},
      {"gap up to a second is closed", {{10, 20, 6}, {16.5, 25, 4}}, 100, {{10, 16, 0}, {16, 20, 6}}},
      {"overlap starts at the last end", {{10, 15, 5}, {12, 18, 4}}, 100, {{10, 15, 0}, {15, 19, 5}}},
      {"past the end moves back", {{70, 80, 10}, {95, 99, 8}}, 100, {{70, 80, 0}, {92, 100, 10}}},
      {"no room left is dropped", {{84, 94, 10}, {95, 99, 8}}, 100, {{84, 94, 0}}},
      {"short source sound is dropped", {{40, 40.8, 0, 1}}, 100, {}},
      {"source sound cut at the front", {{35, 45, 10}, {40, 50, 0, 1}}, 100, {{35, 45, 0}, {45, 50, 10}}},
      {"source sound past the end", {{87, 97, 10}, {96, 104, 0, 1}}, 100, {{87, 97, 0}, {97, 100, 10}}},
      {"teaser before a restart",
       {{300, 310, 5}, {0, 10, 5}, {11, 20, 5}, {21, 30, 5}},
       3600,
       {{300, 305, 0}, {0, 5, 5}, {11, 16, 10}, {21, 26, 15}}},
      {"no stretch is dropped", {{0, 0, 5}, {10, 20, 6}}, 100, {{10, 16, 0}}},
      {"no speech keeps the script stretch", {{10, 20, 0}}, 100, {{10, 20, 0}}},
      {"wholly before the last clip", {{10, 20, 10}, {12, 18, 0, 1}}, 100, {{10, 20, 0}}},
      {"rounded to milliseconds", {{1.23456, 9, 2.0004}}, 100, {{1.235, 3.235, 0}}},
  };
  for (const auto& c : cases) {
    auto segments = segmentsOf(c.in);
    ParseStartAndEndTime(segments, c.source);
    // Stops the test on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(segments.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      EXPECT_DOUBLE_EQ(segments[i].ClipStart, c.expected[i].clipStart) << c.name << " #" << i;
      EXPECT_DOUBLE_EQ(segments[i].ClipEnd, c.expected[i].clipEnd) << c.name << " #" << i;
      EXPECT_NEAR(segments[i].NewStart, c.expected[i].newStart, 1e-9) << c.name << " #" << i;
    }
  }
}

TEST(SourceSpansTest, AudioDurationIsTheRoundedSpeechOrTheWindow) {
  // 6.00049 rounds to 6.0, and without speech the window counts: 33.5 less 30 gives 3.5. The third
  // segment has an ost of 0 but no text.
  auto segments = segmentsOf({{10, 20, 6.00049}, {30, 33.5, 0, 1}, {40, 45, 0, 0, ""}});
  ParseStartAndEndTime(segments, 100);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_DOUBLE_EQ(segments[0].AudioDuration, 6.0);
  EXPECT_DOUBLE_EQ(segments[1].AudioDuration, 3.5);
  EXPECT_EQ(segments[2].OST, 1) << "a narration segment without text keeps the source sound";
  EXPECT_DOUBLE_EQ(segments[2].AudioDuration, 5.0);
}

// Gives the index of the first segment after the jump back, or 0 if there is none. With the teaser
// at 300, the segment at 0 counts as a restart when two more follow it in order, but not when only
// one does.
TEST(SourceSpansTest, RestartIndexNeedsTwoOrderedSegmentsAfterIt) {
  EXPECT_EQ(restartIndex(segmentsOf({{300, 310, 5}, {0, 10, 5}, {11, 20, 5}, {21, 30, 5}})), 1u);
  EXPECT_EQ(restartIndex(segmentsOf({{300, 310, 5}, {0, 10, 5}, {11, 20, 5}})), 0u);
  EXPECT_EQ(restartIndex(segmentsOf({{10, 20, 5}, {21, 30, 5}, {31, 40, 5}})), 0u);
}

}  // namespace mireval::narration
