/*
 * Writes the ffmpeg filter text for one blurred band.
 */
#include "media/blur_band.hpp"

#include <fmt/format.h>

namespace mireval::media {

std::vector<std::string> blurBandParts(std::string_view inputLabel, int top, int height, std::string_view outputLabel,
                                       std::string_view tag) {
  // A graph label can be read only once, so split makes one copy to crop and one to lay the band
  // on; tag "3" names them [main3] and [tmp3].
  return {fmt::format("{}split=2[main{}][tmp{}]", inputLabel, tag, tag),
          fmt::format("[tmp{}]crop=iw:{}:0:{},boxblur=10:10[fg{}]", tag, height, top, tag),
          fmt::format("[main{}][fg{}]overlay=0:{}{}", tag, tag, top, outputLabel)};
}

void addBlurBand(Ffmpeg& command, int top, int height, std::string_view outputLabel) {
  for (auto& part : blurBandParts("[0:v]", top, height, outputLabel, "")) command.AddFilter(std::move(part));
}

}  // namespace mireval::media
