// What the desktop program needs of the window shell once it is running: delivering events to the page
// (the event bus's one way there), the file dialogs and quitting. The desktop window, the browser bridge
// and the recording context (headless runs, tests) each implement it. Every method may be called from
// any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "events/page_sink.hpp"

namespace mireval {

struct DialogFilter {
  std::string DisplayName;
  std::string Pattern;  // extensions joined by semicolons, such as "*.mp3;*.wav"
};

struct OpenDialogOptions {
  std::string DefaultDirectory;
  std::string DefaultFilename;
  std::string Title;
  std::vector<DialogFilter> Filters;
  bool ShowHiddenFiles{false};
  bool CanCreateDirectories{false};
  bool ResolvesAliases{false};
  bool TreatPackagesAsDirectories{false};
};

void from_json(const json::Json& j, DialogFilter& f);
void from_json(const json::Json& j, OpenDialogOptions& o);

class ShellContext : public events::PageSink {
 public:
  // The chosen path, or "" when the user cancelled.
  virtual Result<std::string> openFileDialog(const OpenDialogOptions& options) = 0;
  // The chosen paths, or none when the user cancelled.
  virtual Result<std::vector<std::string>> openMultipleFilesDialog(const OpenDialogOptions& options) = 0;
  // Closes the window; the shell's run call then returns.
  virtual void quit() = 0;
};

}  // namespace mireval
