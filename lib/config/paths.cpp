/*
 * Derives working folders and file names from the current directory and hashed text, converting
 * between text and paths through utf8_path.
 */
#include "config/paths.hpp"

#include <filesystem>
#include <system_error>

#include "base/crypto.hpp"
#include "base/file_io.hpp"
#include "base/utf8_path.hpp"

namespace fs = std::filesystem;

namespace mireval::config {

std::string MD5(std::string_view text) {
  if (text.empty()) return {};
  return crypto::md5Hex(text);
}

// An empty seed hashes to an empty text, so the name is then the extension alone.
std::string GetFileName(std::string_view seed, std::string_view extension) {
  return MD5(seed) + std::string{extension};
}

Result<std::string> GetOutputDir(int kind, std::string_view subfolder, std::string_view name) {
  std::error_code ec;
  fs::path dir = fs::current_path(ec);
  if (ec) return fail(errors::format("getwd: {}", ec.message()));
  if (kind == kTemp) dir /= "temp";
  if (kind == kOutput) dir /= "output";
  // relative_path drops a leading root, because joining an absolute path would discard dir: on
  // POSIX, kind 1 with "/a" in /w gives /w/temp/a.
  if (!subfolder.empty()) dir /= utf8_path::pathOf(subfolder).relative_path();
  fs::create_directories(dir, ec);
  if (ec) return fail(errors::format("mkdir {}: {}", utf8_path::textOf(dir), ec.message()));
  if (name.empty()) return utf8_path::textOf(dir.lexically_normal());
  return utf8_path::textOf((dir / utf8_path::pathOf(name)).lexically_normal());
}

bool CheckFileExists(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(utf8_path::pathOf(path), ec);
  return !ec && fs::exists(st);
}

Status WriteFile(const std::string& path, std::optional<std::string_view> bytes) {
  // A missing buffer is refused, but a present view of zero bytes goes on to writeAll.
  if (!bytes) return fail(errors::make("文件内容为空"));
  return file_io::writeAll(path, *bytes, 0666);
}

}  // namespace mireval::config
