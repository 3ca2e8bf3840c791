#include <gtest/gtest.h>

#include <cstdio>

#include <fmt/format.h>

#include "media/subtitle_band.hpp"
#include "media/subtitle_films.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

using test::Caption;
using test::FilmRecipe;
using test::rotatingCaptions;

constexpr const char* kWhiteOutlined = "fontsize=26:fontcolor=white:borderw=2:bordercolor=black:x=(w-tw)/2";
constexpr double kMaxMarginShare = 0.10;  // of the band's height, on each side

struct BandCase {
  std::string name;
  FilmRecipe recipe;
};

std::vector<BandCase> corpus() {
  const std::string bottom = fmt::format("{}:y=h-56", kWhiteOutlined);
  return {
      {"bottom", {.scene = "testsrc2", .captionStyle = bottom, .captions = rotatingCaptions(1, 60, 4, 3, false)}},
      {"top, Chinese",
       {.scene = "testsrc2", .captionStyle = fmt::format("{}:y=20", kWhiteOutlined),
        .captions = rotatingCaptions(1, 60, 4, 3, true)}},
      {"translucent box",
       {.scene = "testsrc2",
        .captionStyle = "fontsize=26:fontcolor=white:box=1:boxcolor=black@0.5:boxborderw=8:x=(w-tw)/2:y=h-64",
        .captions = rotatingCaptions(1, 60, 4, 3, false)}},
      {"two lines",
       {.scene = "testsrc2", .captionStyle = fmt::format("{}:line_spacing=6:y=h-90", kWhiteOutlined),
        .captions = rotatingCaptions(1, 60, 4, 3, false, true)}},
      {"outline on bright",
       {.scene = "gradients=c0=0xFFFFF4:c1=0xD8D0B8:speed=0.02",
        .captionStyle = "fontsize=28:fontcolor=white:borderw=3:bordercolor=black:x=(w-tw)/2:y=h-62",
        .captions = rotatingCaptions(1, 60, 4, 3, true)}},
      {"late start",
       {.scene = "testsrc2", .captionStyle = bottom, .captions = rotatingCaptions(21, 60, 4, 3, false)}},
      {"720p, Chinese",
       {.scene = "testsrc2", .width = 1280, .height = 720,
        .captionStyle = "fontsize=48:fontcolor=white:borderw=3:bordercolor=black:x=(w-tw)/2:y=h-100",
        .captions = rotatingCaptions(1, 60, 4, 3, true)}},
      {"static logo",
       {.scene = "testsrc2",
        .sceneFilter = "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:text='MIREVAL "
                       "CINEMA CLUB':fontsize=26:fontcolor=white:borderw=2:bordercolor=black:x=(w-tw)/2:y=h-56"}},
      {"clock",
       {.scene = "testsrc2",
        .sceneFilter = "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:text='%{pts\\:hms}'"
                       ":fontsize=24:fontcolor=white:borderw=2:bordercolor=black:x=w-tw-16:y=16"}},
      {"test pattern", {.scene = "smptebars"}},
      {"moving noise", {.scene = "testsrc2", .sceneFilter = "noise=alls=60:allf=t+u"}},
  };
}

std::string describe(test::RowSpan rows) {
  return rows.bottom > rows.top ? fmt::format("{}..{}", rows.top, rows.bottom) : "none";
}

TEST(SubtitleBandTest, FindsEveryCaptionRowTightlyAndNothingInFilmsWithoutCaptions) {
  test::TempDir dir;
  std::string table = fmt::format("{:<20} {:>9} {:>9} {:>6} {:>6} {:>6}\n", "film", "truth", "found", "above",
                                  "below", "conf");
  const auto cases = corpus();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const BandCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto film = dir / fmt::format("film_{}.mp4", i);
    test::makeFilm(film, c.recipe);
    const test::RowSpan truth = test::captionRows(dir.path(), c.recipe);
    auto band = DetectSubtitleBand(film.string());
    ASSERT_TRUE(band) << band.error().message();
    const test::RowSpan found{band->Top, band->Top + band->Height};
    const int above = truth.top - found.top;
    const int below = found.bottom - truth.bottom;
    const bool measured = band->Found && !c.recipe.captions.empty();
    table += fmt::format("{:<20} {:>9} {:>9} {:>6} {:>6} {:>6.2f}\n", c.name, describe(truth),
                         band->Found ? describe(found) : "none", measured ? fmt::format("{}", above) : "-",
                         measured ? fmt::format("{}", below) : "-", band->Confidence);
    if (c.recipe.captions.empty()) {
      EXPECT_FALSE(band->Found) << describe(found);
      continue;
    }
    ASSERT_TRUE(band->Found);
    const double allowed = kMaxMarginShare * band->Height;
    EXPECT_GE(above, 0) << "caption rows above the band";
    EXPECT_GE(below, 0) << "caption rows below the band";
    EXPECT_LE(above, allowed);
    EXPECT_LE(below, allowed);
    EXPECT_GT(band->Confidence, 0.5);
  }
  std::fputs(table.c_str(), stdout);
}

}  // namespace
}  // namespace mireval::media
