#include "media/concat_list.hpp"

#include <algorithm>

#include "media/tools.hpp"

namespace mireval::media {

std::string concatListText(const std::vector<std::string>& paths, Separators separators) {
  std::string text;
  for (const auto& listed : paths) {
    // The demuxer reads each entry as ffmpeg reads an input: a protocol name would be honoured.
    std::string path = toolPath(listed);
    if (separators == Separators::ForwardSlashes) std::replace(path.begin(), path.end(), '\\', '/');
    text += "file '";
    for (char c : path) {
      if (c == '\'') {
        text += "'\\''";
      } else {
        text += c;
      }
    }
    text += "'\n";
  }
  return text;
}

}  // namespace mireval::media
