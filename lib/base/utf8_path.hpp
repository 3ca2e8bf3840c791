// Paths are UTF-8 text inside the program. std::filesystem reads a plain std::string in the system's
// narrow encoding, which on Windows is the ANSI code page, never UTF-8 (the C runtime MinGW links has no
// UTF-8 locale): a Chinese folder name would become another name there. These two conversions say
// "this text is UTF-8". On POSIX they keep every byte; on Windows bytes that are not UTF-8 (and lone
// UTF-16 surrogates the other way) become U+FFFD, as no Windows name can hold them. Thread-safe; never
// fail or throw.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mireval::utf8_path {

std::filesystem::path pathOf(std::string_view utf8);
std::string textOf(const std::filesystem::path& path);

}  // namespace mireval::utf8_path
