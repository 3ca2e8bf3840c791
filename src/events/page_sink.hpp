// The one way the core reaches the page. Every shell implements it (the desktop window, the browser
// bridge, the recording context of headless runs and tests); the event bus holds one and knows nothing
// else of the shell.
#pragma once

#include <string_view>

#include "base/json.hpp"

namespace mireval::events {

class PageSink {
 public:
  virtual ~PageSink() = default;
  // Delivers an event to the page's subscribers; `args` is the event's argument list (a JSON array).
  // Callable from any thread.
  virtual void emitToPage(std::string_view name, const json::Json& args) = 0;
};

}  // namespace mireval::events
