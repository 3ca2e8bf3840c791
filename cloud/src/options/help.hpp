// The text of `mireval-cloud --help`: the flags, every path the cloud answers grouped by the
// screen that calls it, the formats it chose where the client leaves them open, and the /dev paths.
#pragma once

#include <string>

namespace mireval::cloud {

std::string helpText();

}  // namespace mireval::cloud
