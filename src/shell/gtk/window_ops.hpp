// The page's window operations on the native window ({"type":"window","op":...,"args":[...]}).
// Main thread only.
#pragma once

#include "base/json.hpp"
#include "shell/gtk/window_state.hpp"

namespace mireval::shell::gtk {

void runWindowOp(WindowState& state, const json::Json& message);

// Only web addresses go to the system browser: the page must not be able to start other handlers.
bool isWebAddress(std::string_view url);

}  // namespace mireval::shell::gtk
