/*
 * Checks the storyboards the offline writer makes from a film's facts alone, with the small films
 * of film_tables.hpp as input and a null context. The checks are mainly rules:
 * expectSoundStoryboard tests the windows and the length of each narration, and the tests add
 * their own demands on total length, quoted dialogue, source sound and shot changes. Exact texts
 * are expected where the input fixes them, as with copied sentences and messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "film_tables.hpp"
#include "writing/offline_writer.hpp"
#include "writing/spoken_text.hpp"

namespace mireval::cloud::test {
namespace {

using writing::OfflineWriter;
using writing::WritingOptions;

double totalSeconds(const std::vector<SegmentDraft>& segments) {
  // The 0.0 matters: std::accumulate keeps its sum in the type of the start value, so a plain 0
  // would cut off the fraction after every segment.
  return std::accumulate(segments.begin(), segments.end(), 0.0,
                         [](double sum, const SegmentDraft& s) { return sum + (s.end - s.start); });
}

// Inside the film, in order, not overlapping, each narration speakable inside its window.
void expectSoundStoryboard(const std::vector<SegmentDraft>& segments, const FilmFacts& film, double rate) {
  // A failed ASSERT leaves only this function, so a caller that indexes the segments needs its own
  // check.
  ASSERT_FALSE(segments.empty());
  double previousEnd = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const SegmentDraft& s = segments[i];
    // Windows may touch but not overlap; beginning with 0 also rules out a negative start.
    EXPECT_GE(s.start, previousEnd) << "segment " << i;
    EXPECT_GT(s.end, s.start) << "segment " << i;
    EXPECT_LE(s.end, film.duration) << "segment " << i;
    if (s.ost == 0) {
      EXPECT_FALSE(s.narration.empty()) << "segment " << i;
      EXPECT_LE(writing::spokenUnits(s.narration), writing::unitBudget(s.end - s.start, rate)) << s.narration;
    }
    previousEnd = s.end;
  }
}

// True when the narration quotes at least four characters of one of the film's lines.
bool quotesTheFilm(const std::string& narration, const FilmFacts& film) {
  // Counted in bytes: a Chinese character of these films takes three in UTF-8, so 12 bytes are
  // four characters and a step of 3 stays on character boundaries. A line of seven characters (21
  // bytes) is tried at 0, 3, 6 and 9; one shorter than four characters never matches.
  constexpr size_t kFourChineseCharacters = 12;
  for (const Cue& cue : film.dialogue) {
    for (size_t at = 0; at + kFourChineseCharacters <= cue.text.size(); at += 3) {
      if (narration.find(cue.text.substr(at, kFourChineseCharacters)) != std::string::npos) return true;
    }
  }
  return false;
}

TEST(OfflineWriterTest, RecapsADialogueFilmInItsOwnWords) {
  FilmFacts film = storyFilm();
  struct Case {
    int64_t plan;
    double target;
    double rate;
  };
  // The last case asks for 300 s of a 90 s film: the target is capped at the film's length, so at
  // least 81 s must be covered.
  const Case cases[] = {{1, 60, 1.1}, {2, 60, 1.0}, {1, 30, 1.5}, {3, 45, 0.8}, {1, 300, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "plan " << c.plan << " target " << c.target);
    WritingOptions options{.introduce = {}, .describe = {}, .plan = c.plan, .target = c.target, .speechRate = c.rate};
    auto board = OfflineWriter().storyboard(film, options, nullptr);
    ASSERT_TRUE(board) << board.error().message();
    expectSoundStoryboard(board->segments, film, c.rate);
    EXPECT_TRUE(board->message.empty());
    double wanted = std::min(c.target, film.duration);
    EXPECT_NEAR(totalSeconds(board->segments), wanted, wanted * 0.1);

    size_t heard = 0, quoting = 0, narrations = 0;
    for (const SegmentDraft& s : board->segments) {
      EXPECT_EQ(s.narration.find("这是第"), std::string::npos) << s.narration;
      if (s.ost == 1) {
        ++heard;
        EXPECT_TRUE(s.narration.empty());
        continue;
      }
      ++narrations;
      quoting += quotesTheFilm(s.narration, film) ? 1 : 0;
    }
    // Three quarters without division: of five narrations four must quote (16 >= 15), three are
    // too few (12 < 15).
    EXPECT_GE(quoting * 4, narrations * 3) << "most narrations quote the film";
    if (c.plan == 2) {
      EXPECT_EQ(heard, 0u);
    } else {
      EXPECT_GE(heard, 1u);
    }
    // Every third of the film is represented.
    for (double third : {0.0, 30.0, 60.0}) {
      // Only starts count, so even the 30 s target must have a segment that starts in each 30 s
      // third.
      EXPECT_TRUE(std::ranges::any_of(board->segments, [&](const SegmentDraft& s) {
        return s.start >= third && s.start < third + 30;
      })) << third;
    }
  }
}

TEST(OfflineWriterTest, SameFilmAndOptionsGiveTheSameStoryboard) {
  WritingOptions options{.introduce = {}, .describe = {}, .plan = 1, .target = 60, .speechRate = 1.1};
  auto first = OfflineWriter().storyboard(storyFilm(), options, nullptr);
  auto second = OfflineWriter().storyboard(storyFilm(), options, nullptr);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->segments.size(), second->segments.size());
  for (size_t i = 0; i < first->segments.size(); ++i) {
    EXPECT_EQ(first->segments[i].narration, second->segments[i].narration);
    EXPECT_EQ(first->segments[i].start, second->segments[i].start);
    EXPECT_EQ(first->segments[i].end, second->segments[i].end);
    EXPECT_EQ(first->segments[i].ost, second->segments[i].ost);
  }
}

TEST(OfflineWriterTest, NarrationWindowsOpenOnShotChangesNearTheirLine) {
  FilmFacts film = storyFilm();
  auto board = OfflineWriter().storyboard(film, {.plan = 2, .target = 30}, nullptr);
  ASSERT_TRUE(board);
  size_t onShot = 0;
  for (const SegmentDraft& s : board->segments) {
    onShot += std::ranges::any_of(film.shots, [&](double shot) { return std::abs(shot - s.start) < 0.001; });
  }
  EXPECT_GE(onShot * 2, board->segments.size());
}

TEST(OfflineWriterTest, AFilmWithoutDialogueIsLaidOnItsShotsAndSaysSo) {
  FilmFacts film = silentFilm();
  auto plain = OfflineWriter().storyboard(film, {.plan = 1, .target = 40}, nullptr);
  ASSERT_TRUE(plain);
  expectSoundStoryboard(plain->segments, film, 1.0);
  EXPECT_EQ(plain->message, "未识别到影片对白，解说依据画面分段生成（画面中没有字幕）");
  EXPECT_NEAR(totalSeconds(plain->segments), 40, 4);
  for (const SegmentDraft& s : plain->segments) {
    EXPECT_EQ(s.ost, 0) << "no line to be heard";
    EXPECT_EQ(s.narration.find("这是第"), std::string::npos);
  }

  // Given an introduction and no dialogue, the writer splits the text at its sentence marks and
  // gives each sentence a segment, marks included.
  auto copied =
      OfflineWriter().storyboard(film, {.introduce = "她回到了故乡。一切都变了！", .plan = 1, .target = 20}, nullptr);
  ASSERT_TRUE(copied);
  ASSERT_EQ(copied->segments.size(), 2u);
  EXPECT_EQ(copied->segments[0].narration, "她回到了故乡。");
  EXPECT_EQ(copied->segments[1].narration, "一切都变了！");
  EXPECT_DOUBLE_EQ(copied->segments[0].start, 6);  // the first shot change
}

TEST(OfflineWriterTest, AVeryShortFilmGetsOneFittingSegment) {
  FilmFacts film = shortFilm();
  auto board = OfflineWriter().storyboard(film, {.plan = 1, .target = 60, .speechRate = 1.0}, nullptr);
  ASSERT_TRUE(board);
  ASSERT_EQ(board->segments.size(), 1u);
  expectSoundStoryboard(board->segments, film, 1.0);
  EXPECT_NE(board->segments[0].narration.find("快跑"), std::string::npos) << board->segments[0].narration;

  // Without a duration no window can be placed, so an error is expected and not an empty
  // storyboard.
  auto unknown = OfflineWriter().storyboard(FilmFacts{}, {}, nullptr);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "无法获取素材时长，请先解析素材");
}

}  // namespace
}  // namespace mireval::cloud::test
