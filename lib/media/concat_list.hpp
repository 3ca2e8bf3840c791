// Text of the concat demuxer's list files: one "file '…'" line per input, in order, each ending in a
// line feed. A single quote inside a path is written as '\'' (close, escaped quote, reopen), so any path
// survives the list's quoting.
#pragma once

#include <string>
#include <vector>

namespace mireval::media {

enum class Separators {
  Keep,            // paths exactly as given
  ForwardSlashes,  // every "\" written as "/"
};

std::string concatListText(const std::vector<std::string>& paths, Separators separators);

}  // namespace mireval::media
