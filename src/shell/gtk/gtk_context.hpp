// The desktop shell's context for the backend: events go to the page, dialogs are native, quit closes
// the window. Callable from any thread; dialogs block the calling thread (never the main thread) until
// the user answers.
#pragma once

#include "shell/shell_context.hpp"
#include "shell/gtk/window_state.hpp"

namespace mireval::shell::gtk {

class GtkContext : public ShellContext {
 public:
  explicit GtkContext(WindowStatePtr state) : state_{std::move(state)} {}

  void emitToPage(std::string_view name, const json::Json& args) override;
  Result<std::string> openFileDialog(const OpenDialogOptions& options) override;
  Result<std::vector<std::string>> openMultipleFilesDialog(const OpenDialogOptions& options) override;
  void quit() override;

 private:
  WindowStatePtr state_;
};

}  // namespace mireval::shell::gtk
