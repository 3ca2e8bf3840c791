/*
 * Measures DetectSubtitleBand against films whose caption rows are known. Each BandCase holds a
 * recipe from which makeFilm renders the film and captionRows derives the true rows. The detector
 * sees the film alone, and its band is then compared with that truth. One group of films has
 * captions in varying places and styles, the other has text or motion that must not be taken for
 * subtitles. The error tests cover unreadable files and a tool that delivers no pictures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "media/subtitle_band.hpp"
#include "media/subtitle_films.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

using test::Caption;
using test::FilmRecipe;
using test::rotatingCaptions;

// Leaves out the vertical position, which each film appends as its own ":y=" part.
constexpr const char* kWhiteOutlined = "fontsize=26:fontcolor=white:borderw=2:bordercolor=black:x=(w-tw)/2";
constexpr double kMaxMarginShare = 0.10;  // of the band's height, on each side

// Used both as the film length and as the end given to the caption plan, so the two cannot drift
// apart.
constexpr double kSeconds = 40;

struct BandCase {
  std::string name;
  FilmRecipe recipe;
};

// Fixes the rhythm for all films, so that they differ only in when captions begin, in their script
// and in their number of lines.
std::vector<Caption> captions(double from, bool chinese, bool twoLines = false) {
  return rotatingCaptions(from, kSeconds, 4, 3, chinese, twoLines);
}

// A fine checker of full contrast over rows [top, bottom) while `from` <= t <= `to`: a fence or a fabric
// right behind the captions in a few of the pictures looked at.
std::string fineTextureAround(int top, int bottom, double from, double to) {
  // The mod term alternates between neighbouring 2x2 blocks: block (0,0) gives 0 and luma 20, the
  // block to its right gives 1 and luma 235. Outside the rows or the time span the pixel keeps its
  // own luma, and the colour planes pass unchanged. FFmpeg's between() includes both ends, hence
  // bottom - 1 for a range that excludes its bottom row.
  return fmt::format(
      "geq=lum='if(between(Y\\,{}\\,{})*between(T\\,{}\\,{})\\,"
      "if(mod(floor(X/2)+floor(Y/2)\\,2)\\,235\\,20)\\,lum(X\\,Y))':cb='cb(X,Y)':cr='cr(X,Y)'",
      top, bottom - 1, from, to);
}

// A long line scrolling right to left along the bottom, wider than the picture.
std::string newsTicker() {
  // The text starts at the right edge, x=w at t=0, and moves 90 pixels per second, so x=w-90 after
  // one second. Once w+tw pixels are covered it has left on the left side, and the mod starts it
  // over. It is drawn in the lower part of the picture, near where captions stand.
  return "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
         ":text='MARKETS CLOSE HIGHER +++ STORM WARNING FOR THE COAST +++ TRAINS RUN LATE +++ CITY COUNCIL"
         " VOTES ON THE NEW BRIDGE +++ ':fontsize=24:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=6"
         ":x=w-mod(t*90\\,w+tw):y=h-40";
}

// Each film changes one condition of the first: the position, the script, a box, a second line,
// the brightness, the start, the key frame distance or the picture size. The late one begins at 40
// / 3, about 13.3 s, so the early pictures show no caption at all. The texture covers rows 10 to
// 55 around captions placed at y=20, but only from 9.5 to 15.5 s.
std::vector<BandCase> captionedFilms() {
  const std::string bottom = fmt::format("{}:y=h-56", kWhiteOutlined);
  return {
      {"bottom", {.scene = "testsrc2", .seconds = kSeconds, .captionStyle = bottom, .captions = captions(1, false)}},
      {"top, Chinese",
       {.scene = "testsrc2",
        .seconds = kSeconds,
        .captionStyle = fmt::format("{}:y=20", kWhiteOutlined),
        .captions = captions(1, true)}},
      {"translucent box",
       {.scene = "testsrc2",
        .seconds = kSeconds,
        .captionStyle = "fontsize=26:fontcolor=white:box=1:boxcolor=black@0.5:boxborderw=8:x=(w-tw)/2:y=h-64",
        .captions = captions(1, false)}},
      {"two lines",
       {.scene = "testsrc2",
        .seconds = kSeconds,
        .captionStyle = fmt::format("{}:line_spacing=6:y=h-90", kWhiteOutlined),
        .captions = captions(1, false, true)}},
      {"outline on bright",
       {.scene = "gradients=c0=0xFFFFF4:c1=0xD8D0B8:speed=0.02",
        .seconds = kSeconds,
        .captionStyle = "fontsize=28:fontcolor=white:borderw=3:bordercolor=black:x=(w-tw)/2:y=h-62",
        .captions = captions(1, true)}},
      {"after a third",
       {.scene = "testsrc2", .seconds = kSeconds, .captionStyle = bottom, .captions = captions(kSeconds / 3, false)}},
      {"top over a texture",
       {.scene = "testsrc2",
        .seconds = kSeconds,
        .sceneFilter = fineTextureAround(10, 56, 9.5, 15.5),
        .captionStyle = fmt::format("{}:y=20", kWhiteOutlined),
        .captions = captions(1, true)}},
      {"faint box on dark",
       {.scene = "testsrc2",
        .seconds = kSeconds,
        .sceneFilter = "lutyuv=y=val*0.2",
        .captionStyle = "fontsize=26:fontcolor=white:box=1:boxcolor=black@0.35:boxborderw=8:x=(w-tw)/2:y=h-64",
        .captions = captions(1, false)}},
      {"above a ticker",
       {.scene = "testsrc2",
        .seconds = kSeconds,
        .sceneFilter = newsTicker(),
        .captionStyle = fmt::format("{}:y=h-96", kWhiteOutlined),
        .captions = captions(1, false)}},
      // The key frame at the start shows no caption; the next one comes 20 s later.
      {"key frames far apart",
       {.scene = "testsrc2",
        .seconds = kSeconds,
        .captionStyle = bottom,
        .captions = captions(1, true),
        .keyFrameSeconds = 20}},
      {"720p, Chinese",
       {.scene = "testsrc2",
        .width = 1280,
        .height = 720,
        .seconds = kSeconds,
        .captionStyle = "fontsize=48:fontcolor=white:borderw=3:bordercolor=black:x=(w-tw)/2:y=h-100",
        .captions = captions(1, true)}},
  };
}

// Counterparts to the captioned films, each lacking one mark of subtitles. The logo has the same
// size, outline and place as the "bottom" captions and differs from them only by staying the same.
// The clock changes its text but sits in a corner. The ticker is the very one that also runs below
// captions in the other group, so a detector can neither accept nor reject a film for that text
// alone.
std::vector<BandCase> textFreeFilms() {
  const std::string font = "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  return {
      // Where subtitles would be, but never changing.
      {"static logo",
       {.scene = "testsrc2",
        .seconds = kSeconds,
        .sceneFilter = font + ":text='MIREVAL CINEMA CLUB':fontsize=26:fontcolor=white:borderw=2:bordercolor=black"
                              ":x=(w-tw)/2:y=h-56"}},
      {"clock",
       {.scene = "testsrc2",
        .seconds = kSeconds,
        .sceneFilter = font + ":text='%{pts\\:hms}':fontsize=24:fontcolor=white:borderw=2:bordercolor=black"
                              ":x=w-tw-16:y=16"}},
      {"test pattern", {.scene = "smptebars", .seconds = kSeconds}},
      // Text that changes, but scrolls in from the right side and off the left.
      {"news ticker", {.scene = "testsrc2", .seconds = kSeconds, .sceneFilter = newsTicker()}},
      {"moving noise", {.scene = "testsrc2", .seconds = kSeconds, .sceneFilter = "noise=alls=60:allf=t+u"}},
  };
}

// An empty span means that the film has no captions. The bottom row is exclusive, so the height is
// bottom minus top.
std::string describe(test::RowSpan rows) {
  return rows.bottom > rows.top ? fmt::format("{}..{}", rows.top, rows.bottom) : "none";
}

// The column widths must stay equal to those in detect(), or the rows no longer line up with their
// headings.
std::string tableHead() {
  return fmt::format("{:<20} {:>9} {:>9} {:>6} {:>6} {:>6}\n", "film", "truth", "found", "above", "below", "conf");
}

// Collects one line for each film and prints the table in TearDown, which runs after a failed
// assertion too, so the margins measured up to that point can still be read.
class SubtitleBandTest : public ::testing::Test {
 protected:
  // Makes the film, detects its band and adds a line to the results table.
  Result<SubtitleBand> detect(const BandCase& c, test::RowSpan& truth) {
    // The counter gives every film its own file, since all films of a test share one directory.
    const auto film = dir_ / fmt::format("film_{}.mp4", ++films_);
    test::makeFilm(film, c.recipe);
    // Filled in before the detector runs, from the recipe alone, so the truth cannot depend on
    // what was found.
    truth = test::captionRows(dir_.path(), c.recipe);
    auto band = DetectSubtitleBand(film.string());
    // A failed detection adds no line to the table; the caller reports the error.
    if (!band) return band;
    const test::RowSpan found{band->Top, band->Top + band->Height};
    // Margins make sense only when there are captions and a band was found; otherwise the table
    // shows "-". A positive margin means that the band reaches beyond the captions on that side, a
    // negative one that it cuts into them.
    const bool measured = band->Found && truth.bottom > truth.top;
    table_ +=
        fmt::format("{:<20} {:>9} {:>9} {:>6} {:>6} {:>6.2f}\n", c.name, describe(truth),
                    band->Found ? describe(found) : "none", measured ? fmt::format("{}", truth.top - found.top) : "-",
                    measured ? fmt::format("{}", found.bottom - truth.bottom) : "-", band->Confidence);
    return band;
  }
  void TearDown() override { std::fputs(table_.c_str(), stdout); }

  test::TempDir dir_;
  int films_{0};
  std::string table_{tableHead()};
};

// The band must hold every caption row, so no margin may be negative, and it must be tight: a band
// 60 rows high may have at most 6 spare rows above and 6 below. A failed ASSERT ends the test, so
// the films after that one are not tried, while a failed EXPECT lets the loop go on.
TEST_F(SubtitleBandTest, CoversEveryCaptionRowWithATightMargin) {
  for (const auto& c : captionedFilms()) {
    SCOPED_TRACE(c.name);
    test::RowSpan truth;
    auto band = detect(c, truth);
    ASSERT_TRUE(band) << band.error().message();
    ASSERT_TRUE(band->Found);
    const int above = truth.top - band->Top;
    const int below = band->Top + band->Height - truth.bottom;
    const double allowed = kMaxMarginShare * band->Height;
    EXPECT_GE(above, 0) << "caption rows above the band";
    EXPECT_GE(below, 0) << "caption rows below the band";
    EXPECT_LE(above, allowed);
    EXPECT_LE(below, allowed);
    EXPECT_GT(band->Confidence, 0.5);
  }
}

// Finding nothing is a success with Found unset, not an error, and the position and height must
// then be 0.
TEST_F(SubtitleBandTest, FindsNoBandInFilmsWithoutSubtitles) {
  for (const auto& c : textFreeFilms()) {
    SCOPED_TRACE(c.name);
    test::RowSpan truth;
    auto band = detect(c, truth);
    ASSERT_TRUE(band) << band.error().message();
    EXPECT_FALSE(band->Found) << band->Top << "+" << band->Height;
    EXPECT_EQ(band->Top, 0);
    EXPECT_EQ(band->Height, 0);
  }
}

// ffprobe itself gives up on the missing file and on the text, with exit status 1. The tone is
// readable and fails later, for want of a video stream. All three share one prefix, so the reason
// after it is what tells them apart.
TEST(SubtitleBandErrorsTest, AMissingFileOrOneThatIsNoVideoFails) {
  test::TempDir dir;
  test::writeFile(dir / "notes.mp4", "not a film at all\n");
  test::makeTone(dir / "tone.wav", 1);
  const struct {
    std::string file;
    std::string error;
  } cases[] = {
      {"missing.mp4", "读取视频信息失败: exit status 1"},
      {"notes.mp4", "读取视频信息失败: exit status 1"},
      {"tone.wav", "读取视频信息失败: 视频中没有找到视频流"},
  };
  for (const auto& c : cases) {
    auto band = DetectSubtitleBand((dir / c.file).string());
    ASSERT_FALSE(band) << c.file;
    EXPECT_EQ(band.error().message(), c.error) << c.file;
  }
}

// A tool that yields no pictures: the grabs go a dozen moments per run, a run that fails as a whole is
// retried one moment at a time, too few key frames make exact seeks follow, and nothing grabbed is a
// failure, not a film without subtitles.
TEST(SubtitleBandErrorsTest, TooFewPicturesFailAfterEveryWayOfGrabbingThem) {
  test::WorkDir dir;
  test::makeVideo(dir / "film.mp4", {.width = 64, .height = 48, .fps = 5, .seconds = 4, .sampleRate = 0});
  const struct {
    const char* failOn;
    std::size_t keyFrameRuns;  // a dozen moments each, then each moment of a failed run alone
  } cases[] = {{"", 2}, {"nokey", 2 + 16}};
  // The 16 moments make runs of 12 and 4 inputs, which are the 2 key-frame runs when the tool
  // succeeds without writing anything. When it fails on "nokey", both runs fail and each moment is
  // tried alone: 2 + 16 = 18.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failOn);
    test::FakeFfmpeg fake{{.failOn = c.failOn}};
    auto band = DetectSubtitleBand((dir / "film.mp4").string());
    ASSERT_FALSE(band);
    EXPECT_EQ(band.error().message(), "未能读取足够的画面 (0/16)");
    std::size_t keyFrameRuns = 0;
    std::vector<long> exactInputs;
    for (const auto& run : fake.runs()) {
      const auto inputs = std::ranges::count(run, "-i");
      EXPECT_LE(inputs, 12);
      // Key-frame grabs carry one "nokey" argument per input, and exact seeks carry none. A run
      // that mixes the two falls into the other branch and fails there.
      if (std::ranges::count(run, "nokey") == inputs) {
        ++keyFrameRuns;
      } else {
        EXPECT_EQ(std::ranges::count(run, "nokey"), 0);
        exactInputs.push_back(inputs);
      }
    }
    EXPECT_EQ(keyFrameRuns, c.keyFrameRuns);
    // Sorted because only the sizes of the batches matter, not their order. The exact seeks cover
    // the 16 moments once, as 12 and 4; they carry no "nokey", so in neither case do they fail and
    // get retried singly.
    std::ranges::sort(exactInputs);
    EXPECT_EQ(exactInputs, (std::vector<long>{4, 12}));
  }
}

}  // namespace
}  // namespace mireval::media
