// Short films with burnt-in captions, made at test time from ffmpeg's lavfi sources and drawtext, and
// the rows their captions really cover: the same captions drawn over a flat grey picture, minus that
// picture. Each film takes a second or two to make.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mireval::test {

struct Caption {
  double from{0};
  double to{0};
  std::string text;  // may hold a line break
};

struct FilmRecipe {
  std::string scene;  // a lavfi source with its own options, e.g. "testsrc2" or "color=c=0xF0F0E8"
  int width{640};
  int height{360};
  double seconds{60};
  std::string sceneFilter;   // filters on the scene before the captions (a logo, noise); may be empty
  std::string captionStyle;  // drawtext options besides font, text and timing: size, colours, x, y, box
  std::vector<Caption> captions;
  double keyFrameSeconds{2};  // a film's own encoder may put them far apart
};

// Sentence i of a fixed list, each shown for `shown` seconds every `period` seconds from `start`.
std::vector<Caption> rotatingCaptions(double start, double end, double period, double shown, bool chinese,
                                      bool twoLines = false);

// H.264 at 5 fps with a key frame every `keyFrameSeconds`.
void makeFilm(const std::filesystem::path& path, const FilmRecipe& recipe);

struct RowSpan {
  int top{0};
  int bottom{0};  // one past the last; top == bottom: no caption rows
};
// The rows any caption of the film marks (a grey level off by more than `threshold`).
RowSpan captionRows(const std::filesystem::path& scratch, const FilmRecipe& recipe, int threshold = 32);

}  // namespace mireval::test
