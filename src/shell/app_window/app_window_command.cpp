/*
 * Chooses a browser and builds its command line without touching the system itself: the
 * environment lookup and the file test are passed in. The paths from browserCandidates() go to
 * findBrowser() in order of preference, and the one it picks becomes the first argument in
 * appWindowCommand().
 */
#include "shell/app_window/app_window_command.hpp"

#include <fmt/format.h>

namespace mireval::shell::app_window {

std::vector<std::string> browserCandidates(const std::function<std::string(const char*)>& environment) {
  static constexpr const char* kEdge = "\\Microsoft\\Edge\\Application\\msedge.exe";
  static constexpr const char* kChrome = "\\Google\\Chrome\\Application\\chrome.exe";
  std::vector<std::string> out;
  // The browser is the outer loop, so Edge in any folder comes before Chrome; with all three
  // folders set the list holds six paths.
  for (const char* browser : {kEdge, kChrome}) {
    for (const char* folder : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
      auto base = environment(folder);
      if (!base.empty()) out.push_back(base + browser);
    }
  }
  return out;
}

std::optional<std::string> findBrowser(const std::vector<std::string>& candidates,
                                       const std::function<bool(const std::string&)>& exists) {
  for (const auto& c : candidates) {
    if (exists(c)) return c;
  }
  return std::nullopt;
}

std::vector<std::string> appWindowCommand(const std::string& browser, const std::string& url,
                                          const std::string& profileDir, const WindowOptions& window) {
  return {browser,
          "--app=" + url,
          "--user-data-dir=" + profileDir,
          fmt::format("--window-size={},{}", window.width, window.height),
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-background-networking",
          "--disable-sync",
          "--disable-features=Translate"};
}

}  // namespace mireval::shell::app_window
