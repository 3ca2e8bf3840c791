/*
 * Table-driven checks of the text helpers behind narration: splitting into sentences, counting
 * spoken units, turning seconds into a unit budget and shortening a line to fit one. The expected
 * values fix the scale that the helpers share.
 */
#include <gtest/gtest.h>

#include "writing/spoken_text.hpp"

namespace mireval::cloud::writing {
namespace {

TEST(SpokenTextTest, SplitsSentencesAtTheirEnds) {
  struct Case {
    const char* text;
    std::vector<std::string> sentences;
  };
  const Case cases[] = {
      {"他回来了。没有人认出他！为什么？", {"他回来了。", "没有人认出他！", "为什么？"}},
      {"第一行\n\n第二行；还有…", {"第一行", "第二行；", "还有…"}},
      {"He came back. Nobody knew him! Why? 3.5 hours", {"He came back.", "Nobody knew him!", "Why?", "3.5 hours"}},
      {"   \n  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitSentences(c.text), c.sentences) << c.text;
}

// A Chinese character counts 1, a Latin word 1.5 and punctuation nothing, so 他说OK了 is 3 + 1.5.
TEST(SpokenTextTest, CountsWhatIsSpoken) {
  struct Case {
    const char* text;
    double units;
  };
  const Case cases[] = {
      {"你怎么现在才回来？", 8}, {"「好！」，。", 1}, {"Nobody knew him", 4.5}, {"他说OK了", 4.5}, {"", 0},
      {"\xff\xfe", 0},  // broken bytes are not speech
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(spokenUnits(c.text), c.units) << c.text;
  // Four seconds at rate 1.0 give 18, which is 4.5 units a second.
  EXPECT_DOUBLE_EQ(unitBudget(4, 1.0), 18);
  EXPECT_DOUBLE_EQ(unitBudget(4, 1.5), 27);
  EXPECT_DOUBLE_EQ(unitBudget(4, 9), unitBudget(4, 2));  // rates beyond the voice's range are clamped
}

// Whole clauses are kept while they fit: 3 + 5 units fill a budget of 8 exactly. If even the first
// is too long, characters are cut and an ellipsis added.
TEST(SpokenTextTest, ShortensAtClausesElseByCharacters) {
  struct Case {
    const char* text;
    double budget;
    const char* shortened;
  };
  const Case cases[] = {
      {"我知道，但是你不懂，真的", 8, "我知道，但是你不懂"},
      {"我知道，但是你不懂", 20, "我知道，但是你不懂"},
      {"灯塔下面埋着一个秘密", 4, "灯塔下面…"},
      {"灯塔，下面", 1, "灯…"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortenToBudget(c.text, c.budget), c.shortened) << c.text;
  EXPECT_EQ(cleanLine("  「你好   世界。」 "), "你好 世界");
  EXPECT_EQ(cleanLine("别去！"), "别去！");
}

}  // namespace
}  // namespace mireval::cloud::writing
