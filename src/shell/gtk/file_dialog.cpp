/*
 * Builds a native file chooser from the backend's options, runs it until the user answers, and
 * returns the selected paths.
 */
#include "shell/gtk/file_dialog.hpp"

#include <sstream>

namespace mireval::shell::gtk {
namespace {

void addFilters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    // A filter without a display name shows its raw pattern instead.
    gtk_file_filter_set_name(filter, f.DisplayName.empty() ? f.Pattern.c_str() : f.DisplayName.c_str());
    std::istringstream patterns{f.Pattern};
    // GTK takes one pattern per call, so the list is split at semicolons: "*.png;;*.jpg" adds
    // "*.png" and "*.jpg", and the empty piece between them is skipped.
    for (std::string p; std::getline(patterns, p, ';');) {
      if (!p.empty()) gtk_file_filter_add_pattern(filter, p.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

}  // namespace

std::vector<std::string> runOpenDialog(GtkWindow* parent, const OpenDialogOptions& options, bool multiple) {
  const char* title = options.Title.empty() ? "选择文件" : options.Title.c_str();
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_show_hidden(chooser, options.ShowHiddenFiles);
  gtk_file_chooser_set_create_folders(chooser, options.CanCreateDirectories);
  if (!options.DefaultDirectory.empty()) gtk_file_chooser_set_current_folder(chooser, options.DefaultDirectory.c_str());
  addFilters(chooser, options.Filters);

  std::vector<std::string> chosen;
  // This call blocks in a nested main loop. Any response other than accept leaves `chosen` empty.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    // The caller owns both the strings and the list: each name is copied, then freed, and the list
    // nodes go last.
    for (GSList* n = names; n != nullptr; n = n->next) {
      chosen.emplace_back(static_cast<const char*>(n->data));
      g_free(n->data);
    }
    g_slist_free(names);
  }
  g_object_unref(dialog);
  return chosen;
}

}  // namespace mireval::shell::gtk
