// The folder layout and file-naming rules every module uses. All relative paths are resolved against the
// process's working directory. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mireval::config {

enum OutputKind : int {
  kTemp = 1,    // temp/
  kOutput = 2,  // output/
};

// 32 lower-case hexadecimal digits of the UTF-8 bytes; the empty text stays empty.
std::string MD5(std::string_view text);

// MD5(seed) followed by the extension (which includes its dot, such as ".wav"), so the same input always
// names the same working file.
std::string GetFileName(std::string_view seed, std::string_view extension);

// The working folder of a kind (1 temp/, 2 output/, other: the working directory itself) with an optional
// subfolder of one or more levels, created with missing parents; joined with `name` when that is not
// empty (the file itself is not created). Returns an absolute path.
Result<std::string> GetOutputDir(int kind, std::string_view subfolder, std::string_view name);

// True when the file system reports the path (file or folder) without error.
bool CheckFileExists(const std::string& path);

// Writes a whole file (created or truncated); with no buffer at all fails with "文件内容为空".
Status WriteFile(const std::string& path, std::optional<std::string_view> bytes);

}  // namespace mireval::config
