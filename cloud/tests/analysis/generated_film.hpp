// Films made at test time with ffmpeg: a background (moving test picture, dark scene, flat colours
// that change at known moments) with lines drawn into it at known times, so that what the analysis reads
// can be held against what was drawn. Each film is made once per folder and reused.
#pragma once

#include <string>
#include <vector>

namespace mireval::cloud::test {

struct DrawnLine {
  double start{0};
  double end{0};
  std::string text;  // "\n" splits a two-line cue
};

enum class Scene {
  Busy,        // ffmpeg's moving test picture: colours, gradients and a ticking counter
  Dark,        // a near-black scene with slow noise
  ColourCuts,  // flat colours that change at `cuts`
};

struct FilmRecipe {
  std::string name;
  Scene scene{Scene::Busy};
  double seconds{20};
  int width{960};
  int height{540};
  std::vector<DrawnLine> lines;
  std::vector<double> cuts;    // for ColourCuts
  bool translucentBox{false};  // a 35 % black box behind the lines instead of an outline
  bool withSound{false};       // a tone track, for tests that need a sound stream
};

// The film's path in `dir`; an empty string when ffmpeg failed (the reason is printed).
std::string makeFilm(const std::string& dir, const FilmRecipe& recipe);

}  // namespace mireval::cloud::test
