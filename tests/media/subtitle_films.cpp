/*
 * Renders short captioned films with ffmpeg and measures which picture rows their captions cover.
 * Both jobs take their captions from the same drawtext chain, so the film and the measured truth
 * place the text alike. The film draws that chain over its scene and encodes the result; the truth
 * draws it over plain grey, dumps raw frames and looks for pixels that differ from the background.
 */
#include "media/subtitle_films.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kChineseFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr int kFps = 5;
// Truth frames fall every half second, so a caption shown for less than that can slip between two
// of them and leave no rows.
constexpr int kTruthFps = 2;

const std::vector<std::string> kLatin{
    "Where were you last night?",
    "I waited for hours by the gate",
    "Nobody told me you were back",
    "Just keep driving",
    "The river is higher this year",
    "Quiet, they can hear us",
    "Take the key and go",
    "We should have left in June",
    "Jump!",
    "Your brother played guitar",
    "It is only a question of money",
    "Why would anybody lie to you?",
    "Yes",
    "Give me a reason to stay",
    "The lights went out at midnight",
};
const std::vector<std::string> kChinese{
    "你昨晚去哪里了",
    "我在门口等了好几个小时",
    "没人告诉我你回来了",
    "继续往前开",
    "今年的河水比往年高",
    "小声点他们听得见",
    "拿着钥匙快走",
    "我们六月就该离开",
    "跳",
    "你哥哥弹吉他",
    "这不过是钱的问题",
    "为什么会有人骗你",
    "好",
    "给我一个留下的理由",
    "午夜时灯全灭了",
};

bool isChinese(const std::string& text) {
  // Every byte of a non-ASCII UTF-8 character has its top bit set, so one accented Latin letter is
  // enough to choose the Chinese font.
  return std::ranges::any_of(text, [](char c) { return c & 0x80; });
}

// The drawtext chain of the captions; the caption texts go to files beside `folder`.
std::string captionChain(const fs::path& folder, const FilmRecipe& recipe) {
  fs::create_directories(folder);
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < recipe.captions.size(); ++i) {
    const auto& caption = recipe.captions[i];
    const fs::path textFile = folder / fmt::format("caption_{}.txt", i);
    // The text goes through a file because commas, quotes and line breaks, as in "Quiet, they can
    // hear us", would otherwise need escaping in the filter string. The path is inserted unescaped
    // and must hold no such characters.
    writeFile(textFile, caption.text);
    parts.push_back(fmt::format("drawtext=fontfile={}:textfile={}:enable='between(t,{},{})':{}",
                                isChinese(caption.text) ? kChineseFont : kLatinFont, textFile.string(), caption.from,
                                caption.to, recipe.captionStyle));
  }
  return fmt::format("{}", fmt::join(parts, ","));
}

std::string joinFilters(std::initializer_list<std::string> filters) {
  std::vector<std::string> present;
  for (const auto& f : filters) {
    if (!f.empty()) present.push_back(f);
  }
  // ffmpeg needs some filter after -vf; "null" passes the frames through unchanged.
  return present.empty() ? std::string{"null"} : fmt::format("{}", fmt::join(present, ","));
}

int mostCommon(const std::string& pixels, std::size_t from, std::size_t size) {
  std::array<int, 256> histogram{};
  // Without the cast a byte above 127 could become a negative index where char is signed.
  for (std::size_t i = from; i < from + size; ++i) ++histogram[static_cast<unsigned char>(pixels[i])];
  return static_cast<int>(std::ranges::max_element(histogram) - histogram.begin());
}

}  // namespace

std::vector<Caption> rotatingCaptions(double start, double end, double period, double shown, bool chinese,
                                      bool twoLines) {
  const auto& sentences = chinese ? kChinese : kLatin;
  std::vector<Caption> captions;
  std::size_t i = 0;
  // A caption is added only if it fits whole: start 0, end 10, period 3 and shown 2 give captions
  // at 0, 3 and 6, as the one at 9 would end at 11. The period must be positive or the loop never
  // ends.
  for (double t = start; t + shown <= end; t += period, ++i) {
    std::string text = sentences[i % sentences.size()];
    // Two captions out of three get a second line. The offset of 7 in a list of 15 never pairs a
    // sentence with itself.
    if (twoLines && i % 3 != 2) text += "\n" + sentences[(i + 7) % sentences.size()];
    captions.push_back({t, t + shown, text});
  }
  return captions;
}

void makeFilm(const fs::path& path, const FilmRecipe& recipe) {
  // The first option follows "=", later ones ":", so "testsrc2" becomes "testsrc2=size=..." and
  // "color=c=0xF0F0E8" becomes "color=c=0xF0F0E8:size=...".
  const char* separator = recipe.scene.find('=') == std::string::npos ? "=" : ":";
  const std::string source = fmt::format("{}{}size={}x{}:rate={}:duration={}", recipe.scene, separator, recipe.width,
                                         recipe.height, kFps, recipe.seconds);
  // The scene filter comes first so that the captions stay on top of it. The folder carries the
  // film's stem, which keeps differently named films in one directory from overwriting each
  // other's texts.
  const std::string chain = joinFilters(
      {recipe.sceneFilter, captionChain(path.parent_path() / (path.stem().string() + "_captions"), recipe)});
  runTool({"ffmpeg",
           "-v",
           "error",
           "-f",
           "lavfi",
           "-i",
           source,
           "-vf",
           chain,
           "-c:v",
           "libx264",
           "-preset",
           "ultrafast",
           "-crf",
           "20",
           "-g",
           fmt::format("{}", static_cast<int>(recipe.keyFrameSeconds * kFps)),
           "-pix_fmt",
           "yuv420p",
           "-y",
           path.string()});
}

RowSpan captionRows(const fs::path& scratch, const FilmRecipe& recipe, int threshold) {
  if (recipe.captions.empty()) return {};
  const fs::path raw = scratch / "truth.gray";
  const std::string source = fmt::format("color=c=0x808080:size={}x{}:rate={}:duration={}", recipe.width, recipe.height,
                                         kTruthFps, recipe.seconds);
  // One grey byte per pixel is what makes a frame exactly width times height bytes below.
  const std::string chain = joinFilters({captionChain(scratch / "truth_captions", recipe), "format=gray"});
  runTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-vf", chain, "-f", "rawvideo", "-y", raw.string()});
  const std::string pixels = readFile(raw);
  const std::size_t frameSize = static_cast<std::size_t>(recipe.width) * recipe.height;
  // The span starts inside out, so the first marked row sets both ends; if no row is marked,
  // bottom stays below top and the result is the empty span.
  RowSpan span{recipe.height, 0};
  for (std::size_t at = 0; at + frameSize <= pixels.size(); at += frameSize) {
    // The background level is read from each frame instead of assumed to be 128, as the conversion
    // to grey may shift it. This holds while the background is the commonest level.
    const int flat = mostCommon(pixels, at, frameSize);
    for (int y = 0; y < recipe.height; ++y) {
      for (int x = 0; x < recipe.width; ++x) {
        const int grey = static_cast<unsigned char>(pixels[at + static_cast<std::size_t>(y) * recipe.width + x]);
        if (std::abs(grey - flat) <= threshold) continue;
        span.top = std::min(span.top, y);
        span.bottom = std::max(span.bottom, y + 1);
        // One differing pixel settles the row. Marks in rows 300 to 330 over all frames give top
        // 300 and bottom 331.
        break;
      }
    }
  }
  return span.bottom > span.top ? span : RowSpan{};
}

}  // namespace mireval::test
