// The freedesktop launcher (.desktop file) that stands in for the Windows desktop shortcut. Pure
// functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace mireval::desktop {

// One argument of an Exec line: quoted, with `"`, backquote, `$` and `\` escaped, `%` doubled, and the
// result escaped once more as a desktop-entry string value.
std::string execArgument(std::string_view argument);
// A desktop-entry string value: backslash, line breaks and tabs escaped.
std::string entryString(std::string_view value);
// The launcher's content: application `name`, running `executable` in `workingDirectory`.
std::string desktopEntry(std::string_view name, std::string_view executable, std::string_view workingDirectory);

}  // namespace mireval::desktop
