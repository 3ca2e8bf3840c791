// Whole-file reads and writes with explicit POSIX permissions (applied before the process's mask), and
// error texts in the form "open PATH: reason". Thread-safe; no locking of the files themselves.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mireval::file_io {

Result<std::string> readAll(const std::string& path);
// Creates or truncates. With `privateToUser` the file is made 0600 even when it already existed.
Status writeAll(const std::string& path, std::string_view bytes, int mode = 0644, bool privateToUser = false);
// Creates the file when missing.
Status append(const std::string& path, std::string_view bytes, int mode = 0644);
// std::fopen for a UTF-8 path (Windows' own fopen reads the ANSI code page): for libraries that read or
// write through a C stream. nullptr with errno set on failure, as fopen.
std::FILE* openFile(const std::string& path, const char* mode);

}  // namespace mireval::file_io
