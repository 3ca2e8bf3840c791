/*
 * Writes one single-quoted line per path for ffmpeg's concat list; a quote closes the string, is
 * escaped outside it and reopens it: it's becomes 'it'\''s'.
 */
#include "media/concat_list.hpp"

#include <algorithm>

namespace mireval::media {

std::string concatListText(const std::vector<std::string>& paths, Separators separators) {
  std::string text;
  for (std::string path : paths) {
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
