/*
 * Blurs one full-width horizontal strip: a copy of the picture is cropped, blurred and laid back
 * at the same top.
 */
#include "media/blur_band.hpp"

#include <fmt/format.h>

namespace mireval::media {

void addBlurBand(Ffmpeg& command, int top, int height, std::string_view outputLabel) {
  command.AddFilter("[0:v]split=2[main][tmp]")
      .AddFilter(fmt::format("[tmp]crop=iw:{}:0:{},boxblur=10:10[fg]", height, top))
      .AddFilter(fmt::format("[main][fg]overlay=0:{}{}", top, outputLabel));
}

}  // namespace mireval::media
