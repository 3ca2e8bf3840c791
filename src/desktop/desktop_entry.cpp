/*
 * Builds the text of a launcher file from a name, a program and a folder. Values pass through
 * entryString(), and the program first gets the extra quoting that Exec demands.
 */
#include "desktop/desktop_entry.hpp"

#include <fmt/format.h>

namespace mireval::desktop {

std::string entryString(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string execArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // Two layers of escaping add up: one backslash becomes two here and four after entryString(),
    // and `$` ends as two backslashes and `$`.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    // A lone percent sign would start a field code in Exec, so "50%" is written as "50%%".
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  // Comes last because a reader undoes the string escapes first and the quoting second.
  return entryString(quoted);
}

std::string desktopEntry(std::string_view name, std::string_view executable, std::string_view workingDirectory) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.5\n"
      "Name={}\n"
      "Exec={}\n"
      "Path={}\n"
      "Terminal=false\n"
      "Categories=AudioVideo;Video;\n",
      entryString(name), execArgument(executable), entryString(workingDirectory));
}

}  // namespace mireval::desktop
