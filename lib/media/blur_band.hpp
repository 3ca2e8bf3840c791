// The blurred band that hides a source's own burnt-in subtitles: the full-width stretch
// [top, top+height) of input 0's picture is cropped, box-blurred and laid back over the picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "media/ffmpeg_command.hpp"

namespace mireval::media {

// Appends the three filter-graph parts. `outputLabel` names the blurred picture (such as "[out]"); an
// empty label leaves the graph's last output unlabelled, which the tool writes as the video stream.
void addBlurBand(Ffmpeg& command, int top, int height, std::string_view outputLabel);

// The same three parts over the picture `inputLabel` (such as "[2:v]"), their inner labels ending in
// `tag` so that several bands can share one graph.
std::vector<std::string> blurBandParts(std::string_view inputLabel, int top, int height, std::string_view outputLabel,
                                       std::string_view tag);

}  // namespace mireval::media
