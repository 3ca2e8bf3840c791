// The one way the event bus reaches the page: each shell (desktop window, browser bridge, headless run)
// implements it, so the bus knows nothing else of the shells. May be called from any thread.
#pragma once

#include <string_view>

#include "base/json.hpp"

namespace mireval::events {

class PageSink {
 public:
  virtual ~PageSink() = default;
  // Delivers an event to the page's subscribers; `args` is the event's argument list (a JSON array).
  virtual void emitToPage(std::string_view name, const json::Json& args) = 0;
};

}  // namespace mireval::events
