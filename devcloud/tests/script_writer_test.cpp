/*
 * Checks how narration text becomes a timed storyboard: splitSentences cuts the text, and
 * writeStoryboard spreads the pieces over a duration in seconds. Its last argument is the plan: 1
 * puts source-sound segments between narrations, 2 writes narration only.
 */
#include <gtest/gtest.h>

#include "script_writer.hpp"

namespace mireval::devcloud {
namespace {

TEST(ScriptWriterTest, SplitsSentencesAtTheirEnds) {
  struct Case {
    const char* text;
    std::vector<std::string> sentences;
  };
  // End marks stay with their sentence, while line breaks separate and are dropped. The dot in 3.5
  // has no space after it, so it ends nothing.
  const Case cases[] = {
      {"他回来了。没有人认出他！为什么？", {"他回来了。", "没有人认出他！", "为什么？"}},
      {"第一行\n\n第二行；还有…", {"第一行", "第二行；", "还有…"}},
      {"He came back. Nobody knew him! Why? 3.5 hours", {"He came back.", "Nobody knew him!", "Why?", "3.5 hours"}},
      {"   \n  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitSentences(c.text), c.sentences) << c.text;
}

// Each segment must start where the previous one ends, so the storyboard has neither gaps nor
// overlaps.
void expectContiguousOver(const std::vector<SegmentDraft>& drafts, double duration) {
  ASSERT_FALSE(drafts.empty());
  EXPECT_DOUBLE_EQ(drafts.front().start, 0);
  EXPECT_DOUBLE_EQ(drafts.back().end, duration);
  for (size_t i = 1; i < drafts.size(); ++i) EXPECT_DOUBLE_EQ(drafts[i].start, drafts[i - 1].end);
}

TEST(ScriptWriterTest, WritesOneSegmentPerSentenceWithSourceSoundBetween) {
  auto drafts = writeStoryboard(70, "一。二。三。四。五。六。七。", 1);
  ASSERT_EQ(drafts.size(), 9u);  // 7 narrations, a source-sound segment after the 3rd and the 6th
  EXPECT_EQ(drafts[0].narration, "一。");
  EXPECT_EQ(drafts[3].ost, 1);
  EXPECT_TRUE(drafts[3].narration.empty());
  EXPECT_EQ(drafts[7].ost, 1);
  EXPECT_EQ(drafts[8].narration, "七。");
  // All segments get equal time, source sound included: 70 s over 9 is about 7.78 s.
  EXPECT_NEAR(drafts[1].end - drafts[1].start, 70.0 / 9, 0.001);
  expectContiguousOver(drafts, 70);
}

TEST(ScriptWriterTest, NarrationOnlyPlanHasNoSourceSound) {
  auto drafts = writeStoryboard(30, "一。二。三。四。", 2);
  ASSERT_EQ(drafts.size(), 4u);
  for (const auto& d : drafts) EXPECT_EQ(d.ost, 0);
  expectContiguousOver(drafts, 30);
}

TEST(ScriptWriterTest, WithoutCopyWritesNumberedPlaceholders) {
  auto drafts = writeStoryboard(40.5, "", 2);
  // 40.5 / 8 is 5.06, rounded down to 5. The 3 s video below would round to 0 but still gets one.
  ASSERT_EQ(drafts.size(), 5u);  // one per 8 seconds
  EXPECT_EQ(drafts[0].narration, "这是第1段解说词。");
  EXPECT_EQ(drafts[4].narration, "这是第5段解说词。");
  expectContiguousOver(drafts, 40.5);
  EXPECT_EQ(writeStoryboard(3, "", 2).size(), 1u);
}

TEST(ScriptWriterTest, JoinsSentencesThatDoNotFitAndKeepsAllText) {
  auto drafts = writeStoryboard(9, "一。二。三。四。五。六。七。", 2);
  // 9 s leaves room for 3 segments, so seven sentences are merged into them without losing text; a
  // zero duration gives no segments.
  ASSERT_EQ(drafts.size(), 3u);  // at most one per 3 seconds
  std::string all;
  for (const auto& d : drafts) all += d.narration;
  EXPECT_EQ(all, "一。二。三。四。五。六。七。");
  EXPECT_TRUE(writeStoryboard(0, "一。", 1).empty());
}

}  // namespace
}  // namespace mireval::devcloud
