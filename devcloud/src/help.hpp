// The text of `mireval-devcloud --help`: the flags, every path the devcloud answers grouped by the
// screen that calls it, the formats it chose where the client leaves them open, and the /dev paths.
#pragma once

#include <string>

namespace mireval::devcloud {

std::string helpText();

}  // namespace mireval::devcloud
