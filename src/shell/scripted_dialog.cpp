/*
 * Reads the paths for a dialog from the file named by an environment variable, opening it again on
 * each call, so a test can change the answer between dialogs.
 */
#include "shell/scripted_dialog.hpp"

#include <fstream>

#include "base/environment.hpp"

namespace mireval::shell {

std::vector<std::string> scriptedDialogPaths() {
  std::vector<std::string> paths;
  auto name = environment::get(kTestDialogFileVariable);
  if (name.empty()) return paths;
  std::ifstream in{name};
  for (std::string line; std::getline(in, line);) {
    // Files with CRLF endings can leave a "\r" on the line, which would spoil the path and make a
    // blank line look filled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(std::move(line));
  }
  return paths;
}

}  // namespace mireval::shell
