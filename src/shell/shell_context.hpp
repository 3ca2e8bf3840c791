// What the backend needs of the window shell once it is running: delivering events to the page, the
// file dialogs and quitting. The desktop window, the browser bridge, the headless runner and the test
// shell each implement it. Every method may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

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

class ShellContext {
 public:
  virtual ~ShellContext() = default;
  // Delivers an event to the page's subscribers; `args` is the event's argument list (a JSON array).
  virtual void emitToPage(std::string_view name, const json::Json& args) = 0;
  // The chosen path, or "" when the user cancelled.
  virtual Result<std::string> openFileDialog(const OpenDialogOptions& options) = 0;
  // The chosen paths, or none when the user cancelled.
  virtual Result<std::vector<std::string>> openMultipleFilesDialog(const OpenDialogOptions& options) = 0;
  // Closes the window; the shell's run call then returns.
  virtual void quit() = 0;
};

}  // namespace mireval
