// The main window's options, fixed in the program except for the initial size from the settings.
#pragma once

#include "config/config.hpp"
#include "shell/shell.hpp"

namespace mireval::app {

// A stored width or height below 1 becomes 1024 or 768, then either is raised to the minimum 1024 × 768.
shell::WindowOptions windowOptions(const config::Config& settings);

}  // namespace mireval::app
