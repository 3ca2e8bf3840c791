// The user token file "ZUVOENV.ENV" in the per-user cache folder. No lock: written only by a successful
// login, read at start, by the page-loaded hook and before every cloud call. Never log its content.
#pragma once

#include <string>

#include "base/result.hpp"

namespace mireval::config {

// ~/.cache/zuvo when the home folder is known; else $XDG_CACHE_HOME itself; else, with HOME empty or
// unset, AppData/Local/zuvo under the working directory; else $HOME/.zuvo.
std::string GetUserCacheDir();

// The stored token as written, untrimmed; "" on any failure, a missing file included.
std::string GetUserToken();

// Stores the token alone (no line break) in a file private to the user.
Status SetUserToken(const std::string& token);

}  // namespace mireval::config
