// UTF-8 inside the program, UTF-16 at the Windows API: the two conversions every Windows twin file
// uses. Invalid input is replaced (U+FFFD), never a failure. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace mireval::wide_text {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for an error code (GetLastError()), in UTF-8, without the trailing line break.
std::string systemMessage(unsigned long code);

}  // namespace mireval::wide_text
