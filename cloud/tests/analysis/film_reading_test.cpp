// The analysis on films made here with ffmpeg: what it reads and when, against what was drawn.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "analysis/cue_builder.hpp"
#include "analysis/film_analysis.hpp"
#include "analysis/generated_film.hpp"
#include "media/utf8_text.hpp"
#include "support/temp_dir.hpp"

namespace mireval::cloud::test {
namespace {

constexpr double kTimeTolerance = 0.5;
// A share of all characters drawn in one film, not of one line. kChineseLines has 70 characters,
// which allows 3.5 errors, so missing even its shortest line (7 characters) fails the film.
constexpr double kMaxCharacterErrors = 0.05;

// What the reader is expected to give for a drawn line: its lines joined, a blank only between Latin words.
std::string expectedText(const std::string& drawn) {
  return analysis::tidyReading(drawn);
}

// Counts code points rather than bytes and leaves blanks out, so a Chinese character weighs as
// much as a Latin letter in the error budget.
std::size_t characters(const std::string& text) {
  auto chars = media::splitUtf8(text);
  return static_cast<std::size_t>(std::ranges::count_if(chars, [](const auto& c) { return !media::isSpace(c.code); }));
}

// Seconds the cue and the drawn line share. Spans that are apart would give a negative difference,
// which is clamped to 0; spans that merely touch give 0 as well.
double overlap(const Cue& cue, const DrawnLine& line) {
  return std::max(0.0, std::min(cue.end, line.end) - std::max(cue.start, line.start));
}

FilmFacts analyse(const std::string& film) {
  auto facts = analysis::analyseFilm({.original = film, .pieces = {}, .sound = {}, .duration = 0},
                                     {.settings = {}, .scratchDir = {}, .workers = 2, .context = Context::create()});
  // The streamed message is evaluated only when the check fails, so error() isn't called on a good
  // result. The check doesn't stop the test: the caller goes on with empty facts and its own
  // checks fail too.
  EXPECT_TRUE(facts) << facts.error().message();
  return facts ? *facts : FilmFacts{};
}

// Every drawn line read within the error budget and on time; nothing read that was not drawn.
void expectLinesRead(const FilmRecipe& recipe, const FilmFacts& facts) {
  double errors = 0;
  double total = 0;
  for (const auto& line : recipe.lines) {
    const std::string want = expectedText(line.text);
    total += static_cast<double>(characters(want));
    // Cues are paired with lines by time and not by text, so a badly misread line is still
    // compared with the right cue. On equal overlap the earliest cue wins.
    auto match = std::ranges::max_element(facts.dialogue, {}, [&](const Cue& c) { return overlap(c, line); });
    // max_element gives end() for an empty dialogue, and some cue even when none overlaps, so both
    // must be ruled out. The end() test has to come first because overlap dereferences the match.
    if (match == facts.dialogue.end() || overlap(*match, line) <= 0) {
      ADD_FAILURE() << recipe.name << ": not read: " << want;
      errors += static_cast<double>(characters(want));
      continue;
    }
    // Turns the similarity back into a number of characters: one wrong character in a line of six
    // gives (1 - 5/6) * 6 = 1 error.
    errors += (1 - analysis::textSimilarity(match->text, want)) * static_cast<double>(characters(want));
    EXPECT_NEAR(match->start, line.start, kTimeTolerance) << recipe.name << ": " << want;
    EXPECT_NEAR(match->end, line.end, kTimeTolerance) << recipe.name << ": " << want;
  }
  std::string read;
  for (const Cue& cue : facts.dialogue) read += fmt::format("\n  {:.2f}-{:.2f} {}", cue.start, cue.end, cue.text);
  // The recipe needs at least one line with visible text, as total is the divisor here.
  EXPECT_LE(errors / total, kMaxCharacterErrors) << recipe.name << ", read:" << read;
  for (const Cue& cue : facts.dialogue) {
    bool drawn = std::ranges::any_of(recipe.lines, [&](const DrawnLine& l) { return overlap(cue, l) > 0; });
    EXPECT_TRUE(drawn) << recipe.name << ": invented " << cue.text << " at " << cue.start;
  }
}

// The films of the whole suite share one folder, and makeFilm reuses a film by its name. Every
// recipe in this suite therefore needs a name of its own, or a test would be given another test's
// film.
class FilmReadingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new mireval::test::TempDir(); }
  static void TearDownTestSuite() { delete dir_; }
  static std::string film(const FilmRecipe& recipe) { return makeFilm(dir_->path().string(), recipe); }
  static mireval::test::TempDir* dir_;
};
mireval::test::TempDir* FilmReadingTest::dir_ = nullptr;

const std::vector<DrawnLine> kChineseLines{
    {0.5, 3.5, "你终于回来了，我等了你三年"},   {4.2, 7.0, "这件事你别管了"},
    {7.6, 11.4, "师父说过，高手从不轻易出手"},  {12.0, 14.5, "快走！他们马上就要追上来了"},
    {15.3, 18.8, "这封信你一定要亲手交给将军"}, {19.5, 22.0, "明天天一亮，我们就出发"},
};

TEST_F(FilmReadingTest, BurntInLinesAreReadWithTheirTimes) {
  const FilmRecipe recipes[] = {
      {.name = "chinese-outline-busy", .scene = Scene::Busy, .seconds = 23, .lines = kChineseLines},
      {.name = "english-outline-dark",
       .scene = Scene::Dark,
       .seconds = 20,
       .lines = {{0.5, 3.0, "Where were you last night?"},
                 {3.8, 7.2, "I waited for hours by the gate"},
                 {8.0, 10.5, "Nobody told me you were back"},
                 {11.2, 14.8, "Take the key and go"},
                 {15.5, 19.0, "We should have left in June"}}},
      {.name = "two-line-cues",
       .scene = Scene::Busy,
       .seconds = 18,
       .lines = {{0.5, 4.0, "你看那边的灯火\n就是我们的家"},
                 {4.8, 8.5, "只要我们在一起\n什么都不怕"},
                 {9.2, 13.0, "对不起\n我骗了你这么久"},
                 {13.8, 17.2, "今天的事情\n谁也不许说出去"}}},
      {.name = "translucent-box", .scene = Scene::Dark, .seconds = 23, .lines = kChineseLines, .translucentBox = true},
  };
  for (const auto& recipe : recipes) {
    std::string path = film(recipe);
    // A film that could not be made ends the test here, since the recipes after it would need the
    // same ffmpeg.
    ASSERT_FALSE(path.empty()) << recipe.name;
    FilmFacts facts = analyse(path);
    EXPECT_EQ(facts.source, DialogueSource::Subtitles) << recipe.name << ": " << facts.note;
    expectLinesRead(recipe, facts);
  }
}

TEST_F(FilmReadingTest, AFilmWithoutTextHasNoDialogueAndSaysSo) {
  FilmFacts facts = analyse(film({.name = "no-text", .scene = Scene::Busy, .seconds = 16}));
  EXPECT_TRUE(facts.dialogue.empty());
  EXPECT_EQ(facts.source, DialogueSource::None);
  EXPECT_NE(facts.note.find("未能读取影片对白"), std::string::npos) << facts.note;
  // analyse passes a duration of 0, so the length expected here has to be found by the analysis
  // itself.
  EXPECT_NEAR(facts.duration, 16, 0.2);
}

TEST_F(FilmReadingTest, ShotChangesAreFoundWhereThePictureCuts) {
  const std::vector<double> cuts{4.0, 9.5, 13.0};
  FilmFacts facts = analyse(film({.name = "cuts",
                                  .scene = Scene::ColourCuts,
                                  .seconds = 18,
                                  .lines = {{1, 3.5, "第一个镜头"}, {10, 12.5, "第三个镜头"}},
                                  .cuts = cuts}));
  // The start of the film isn't counted as a shot change: three cuts give three entries though
  // there are four shots. The sizes must match before the loop indexes both lists.
  ASSERT_EQ(facts.shots.size(), cuts.size()) << ::testing::PrintToString(facts.shots);
  // The films run at 10 frames a second, so 0.2 allows a cut to be found two frames off.
  for (std::size_t i = 0; i < cuts.size(); ++i) EXPECT_NEAR(facts.shots[i], cuts[i], 0.2);
}

TEST_F(FilmReadingTest, ACancelledAnalysisEndsWithTheContextsError) {
  auto context = Context::create();
  // Cancelled before the analysis starts, so the outcome doesn't depend on how fast the film is
  // read. The film itself is made without this context and still gets written.
  context->cancel();
  auto facts = analysis::analyseFilm(
      {.original = film({.name = "cancelled", .seconds = 8}), .pieces = {}, .sound = {}, .duration = 0},
      {.settings = {}, .scratchDir = {}, .workers = 2, .context = context});
  ASSERT_FALSE(facts);
  EXPECT_TRUE(errors::isCanceled(facts.error()));
}

}  // namespace
}  // namespace mireval::cloud::test
