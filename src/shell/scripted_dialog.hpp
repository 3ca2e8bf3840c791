// Browser mode has no native dialogs: open-file dialogs answer from a file that end-to-end tests write.
//
// MIREVAL_TEST_DIALOG_FILE names a text file of paths, one per line (blank lines ignored). Every dialog
// reads the file when it opens and does not consume it: the multiple-file dialog answers every path, the
// single-file dialog the first. Without the variable, or with a missing or empty file, the dialog
// answers as if the user cancelled. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace mireval::shell {

inline constexpr const char* kTestDialogFileVariable = "MIREVAL_TEST_DIALOG_FILE";

// The paths the next dialog answers; empty: cancelled.
std::vector<std::string> scriptedDialogPaths();

}  // namespace mireval::shell
