/*
 * Drives the cue builder with hand-written sampling patterns and compares the cues it returns with
 * the expected times and text. Each pattern is expanded into band samples half a second apart, so
 * a case reads as a small timeline and its expected times can be worked out by hand. Tidying and
 * comparing of readings are checked separately, on plain strings.
 */
#include <gtest/gtest.h>

#include "analysis/cue_builder.hpp"

namespace mireval::cloud::analysis {
namespace {

// A sample every half second from `first`: '.' nothing, '=' the previous picture again, 'r' a new
// picture read as readings[k] (taken in order), '?' a new picture not read.
std::vector<BandSample> samples(const std::string& pattern, const std::vector<Reading>& readings, double first = 10) {
  std::vector<BandSample> out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only 'r' fills the reading. '=' and '?' both leave it empty and differ just in
    // sameAsPrevious, so the builder has to carry a reading over '=' by itself.
    BandSample s{.seconds = first + 0.5 * static_cast<double>(i),
                 .text = pattern[i] != '.',
                 .sameAsPrevious = pattern[i] == '=',
                 .reading = {}};
    // at() throws when a pattern has more 'r' than readings, so a miswritten case can't pass
    // unnoticed.
    if (pattern[i] == 'r') s.reading = readings.at(next++);
    out.push_back(s);
  }
  return out;
}

struct CueCase {
  const char* name;
  std::string pattern;
  std::vector<Reading> readings;
  std::vector<Cue> expected;
};

TEST(CueBuilderTest, SightingsBecomeCuesAndNoiseIsDropped) {
  const Reading hello{"你终于回来了", 91};
  const Reading helloMisread{"你终于回来丁", 80};
  const Reading other{"我等了你整整三年", 88};
  // A cue reaches half a step (0.25 s) beyond its first and last sample. "r===" samples 10 to 11.5
  // and gives 9.75 to 11.75; in "r==r==" the samples at 11 and 11.5 meet at 11.25.
  const CueCase cases[] = {
      {"a line held for two seconds", "r===", {hello}, {{9.75, 11.75, "你终于回来了"}}},
      {"a line seen once is a flicker", ".r..", {hello}, {}},
      {"a confident-looking reading of symbols is noise", "r===", {{"|~ _ .", 90}}, {}},
      {"a reading the engine doubts is dropped", "r===", {{"你终于回来了", 20}}, {}},
      {"a misread sample of the same line keeps the majority text",
       "r=r=r=",
       {hello, helloMisread, hello},
       {{9.75, 12.75, "你终于回来了"}}},
      {"a line missed for one sample is still one line", "r=.r=", {hello, hello}, {{9.75, 12.25, "你终于回来了"}}},
      {"two lines back to back stay apart",
       "r==r==",
       {hello, other},
       {{9.75, 11.25, "你终于回来了"}, {11.25, 12.75, "我等了你整整三年"}}},
      {"an unread picture does not extend or start a line", "?==.r=", {hello}, {{11.75, 12.75, "你终于回来了"}}},
  };
  for (const auto& c : cases) {
    auto cues = buildCues(samples(c.pattern, c.readings), 0.5);
    ASSERT_EQ(cues.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < cues.size(); ++i) {
      EXPECT_DOUBLE_EQ(cues[i].start, c.expected[i].start) << c.name;
      EXPECT_DOUBLE_EQ(cues[i].end, c.expected[i].end) << c.name;
      EXPECT_EQ(cues[i].text, c.expected[i].text) << c.name;
    }
  }
}

TEST(CueBuilderTest, ReadingsAreTidiedAndCompared) {
  EXPECT_EQ(tidyReading("你 终 于\n回 来 了\n"), "你终于回来了");
  EXPECT_EQ(tidyReading("Where were\nyou  last night?\n\n"), "Where were you last night?");
  EXPECT_EQ(tidyReading("  他说 OK 了 "), "他说 OK 了");
  // Punctuation between Chinese characters becomes full width and loses its blanks, while the
  // purely Latin line below keeps its own.
  EXPECT_EQ(tidyReading("快走 ! 他们来了 ,快"), "快走！他们来了，快");
  EXPECT_EQ(tidyReading("Go, now!"), "Go, now!");
  EXPECT_DOUBLE_EQ(textSimilarity("你终于回来了", "你终于回来了"), 1.0);
  // Five of six characters agree. The count is by character: by bytes the ratio would differ,
  // since the two last characters share their first byte.
  EXPECT_NEAR(textSimilarity("你终于回来了", "你终于回来丁"), 5.0 / 6, 1e-9);
  EXPECT_DOUBLE_EQ(textSimilarity("", "abc"), 0.0);
}

}  // namespace
}  // namespace mireval::cloud::analysis
