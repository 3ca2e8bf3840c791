/*
 * Fills the open-dialog structs from JSON, one field at a time. The keys are spelled exactly like
 * the struct members, capitals included, so renaming a key here changes what callers have to send.
 * Filters is a list whose elements have the shape that the DialogFilter overload reads.
 */
#include "shell/shell_context.hpp"

namespace mireval {

void from_json(const json::Json& j, DialogFilter& f) {
  json::field(j, "DisplayName", f.DisplayName);
  json::field(j, "Pattern", f.Pattern);
}

void from_json(const json::Json& j, OpenDialogOptions& o) {
  json::field(j, "DefaultDirectory", o.DefaultDirectory);
  json::field(j, "DefaultFilename", o.DefaultFilename);
  json::field(j, "Title", o.Title);
  json::field(j, "Filters", o.Filters);
  json::field(j, "ShowHiddenFiles", o.ShowHiddenFiles);
  json::field(j, "CanCreateDirectories", o.CanCreateDirectories);
  json::field(j, "ResolvesAliases", o.ResolvesAliases);
  json::field(j, "TreatPackagesAsDirectories", o.TreatPackagesAsDirectories);
}

}  // namespace mireval
