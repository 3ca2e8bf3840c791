// The native open-file dialog (GtkFileChooserNative). Main thread only.
#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shell/shell_context.hpp"

namespace mireval::shell::gtk {

// The chosen paths; none when the user cancelled.
std::vector<std::string> runOpenDialog(GtkWindow* parent, const OpenDialogOptions& options, bool multiple);

}  // namespace mireval::shell::gtk
