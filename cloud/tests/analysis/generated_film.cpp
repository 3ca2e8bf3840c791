/*
 * Builds one ffmpeg filter graph as text and has ffmpeg encode it to an mp4. The background comes
 * first as the source of the graph, and the drawn lines are appended to it as further filters,
 * each starting with its own comma. The text of each line is written to a small file next to the
 * film, which must exist before ffmpeg runs. A film already in the folder is returned without
 * running ffmpeg.
 */
#include "generated_film.hpp"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/process.hpp"

namespace mireval::cloud::test {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// Neighbouring shots differ in brightness, as cuts in a film mostly do (the scene score weighs luma).
constexpr const char* kPalette[] = {"0x203040", "0xd0c0a0", "0x405830", "0xa0b0d0", "0x302020", "0xc0d0b0"};

std::string background(const FilmRecipe& r) {
  const std::string size = fmt::format("{}x{}", r.width, r.height);
  switch (r.scene) {
    case Scene::Busy:
      return fmt::format("testsrc2=size={}:rate=10:duration={}", size, r.seconds);
    case Scene::Dark:
      return fmt::format("color=c=0x101418:size={}:rate=10:duration={},noise=alls=12:allf=t", size, r.seconds);
    case Scene::ColourCuts:
      break;
  }
  // One colour per shot: a chain of drawbox fills enabled between the cuts.
  std::string chain = fmt::format("color=c={}:size={}:rate=10:duration={}", kPalette[0], size, r.seconds);
  for (std::size_t i = 0; i < r.cuts.size(); ++i) {
    // The last colour runs a second past the end so that no frame falls back to the first one.
    // Cuts at 4, 9.5 and 13 in 18 seconds give fills for 4 to 9.5, 9.5 to 13 and 13 to 19. At a
    // shared moment both fills are on, and the later one covers the earlier.
    const double to = i + 1 < r.cuts.size() ? r.cuts[i + 1] : r.seconds + 1;
    chain += fmt::format(",drawbox=x=0:y=0:w=iw:h=ih:color={}:t=fill:enable='between(t,{},{})'",
                         kPalette[(i + 1) % std::size(kPalette)], r.cuts[i], to);
  }
  return chain;
}

std::string lineFilters(const FilmRecipe& r, const std::filesystem::path& dir) {
  std::string chain;
  // All measures follow from the height: 540 gives a font size of 41, an outline of 2, a box
  // border of 13, a line spacing of 10 and a bottom margin of 45 pixels.
  const int size = r.height / 13;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const auto& line = r.lines[i];
    // The text goes through a file because commas, colons and line breaks inside the graph would
    // need escaping. The recipe's name and the folder do stand in the graph as they are, so they
    // must be free of such characters.
    auto file = dir / fmt::format("{}-line{}.txt", r.name, i);
    (void)file_io::writeAll(file.string(), line.text);
    std::string look = r.translucentBox ? fmt::format(":box=1:boxcolor=black@0.35:boxborderw={}", size / 3)
                                        : fmt::format(":borderw={}:bordercolor=black", std::max(2, size / 16));
    chain += fmt::format(
        ",drawtext=fontfile={}:textfile={}:fontsize={}:fontcolor=white{}:line_spacing={}"
        ":x=(w-tw)/2:y=h-th-{}:enable='between(t,{},{})'",
        kFont, file.string(), size, look, size / 4, r.height / 12, line.start, line.end);
  }
  return chain;
}

}  // namespace

std::string makeFilm(const std::string& dir, const FilmRecipe& recipe) {
  auto film = std::filesystem::path(dir) / (recipe.name + ".mp4");
  std::error_code ec;
  // Only the name is compared: a recipe changed under the same name in the same folder still gets
  // the old film.
  if (std::filesystem::exists(film, ec)) return film.string();
  std::filesystem::create_directories(dir, ec);
  std::vector<std::string> argv{
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
      "-y",     "-f",           "lavfi",     "-i",    background(recipe) + lineFilters(recipe, dir)};
  if (recipe.withSound) {
    argv.insert(argv.end(), {"-f", "lavfi", "-i", fmt::format("sine=frequency=330:duration={}", recipe.seconds)});
  }
  argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p", "-g", "20"});
  if (recipe.withSound) argv.insert(argv.end(), {"-c:a", "aac", "-shortest"});
  argv.push_back(film.string());
  auto outcome = process::run({.argv = argv, .capture = process::Capture::Combined});
  if (!outcome || !outcome->succeeded()) {
    std::fprintf(stderr, "making %s failed: %s\n", recipe.name.c_str(),
                 outcome ? outcome->output.c_str() : "not started");
    return {};
  }
  return film.string();
}

}  // namespace mireval::cloud::test
