// How the desktop mode opens its window where no embedded web view exists (Windows today): the system's
// Edge, or else Chrome, as a chromeless "app" window on the browser-mode bridge, with a profile folder of
// its own so it never joins (or disturbs) the user's browsing. Plain functions, testable anywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace mireval::shell::app_window {

// Where Edge and Chrome install themselves, most wanted first, from the folders the environment names
// (ProgramFiles(x86), ProgramFiles, LOCALAPPDATA); folders that are unset are left out.
std::vector<std::string> browserCandidates(const std::function<std::string(const char*)>& environment);

// The first candidate for which `exists` holds.
std::optional<std::string> findBrowser(const std::vector<std::string>& candidates,
                                       const std::function<bool(const std::string&)>& exists);

// The browser's argument vector: an app window at `url`, sized as the window options say, in
// `profileDir`, without first-run pages, default-browser questions or background work.
std::vector<std::string> appWindowCommand(const std::string& browser, const std::string& url,
                                          const std::string& profileDir, const WindowOptions& window);

}  // namespace mireval::shell::app_window
