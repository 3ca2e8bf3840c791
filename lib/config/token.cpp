/*
 * Stores and loads the user token in one file; both directions take the folder from
 * GetUserCacheDir, so a save and a later read meet at the same path as long as the environment is
 * unchanged.
 */
#include "config/token.hpp"

#include <cstdlib>
#include <filesystem>

#include "base/file_io.hpp"
#include "base/environment.hpp"
#include "base/os.hpp"
#include "base/utf8_path.hpp"

namespace fs = std::filesystem;

namespace mireval::config {
namespace {

using utf8_path::pathOf;
using utf8_path::textOf;

constexpr const char* kTokenFile = "ZUVOENV.ENV";

}  // namespace

std::string GetUserCacheDir() {
  if (auto home = os::homeDir(); !home.empty()) return textOf(pathOf(home) / ".cache" / "zuvo");
  if (auto xdg = environment::get("XDG_CACHE_HOME"); !xdg.empty()) return xdg;
  if (environment::get("HOME").empty()) return textOf(fs::path{"AppData"} / "Local" / "zuvo");
  return textOf(pathOf(environment::get("HOME")) / ".zuvo");
}

std::string GetUserToken() {
  auto content = file_io::readAll(textOf(pathOf(GetUserCacheDir()) / kTokenFile));
  // A failed read and an empty file look the same to the caller.
  return content ? *content : std::string{};
}

Status SetUserToken(const std::string& token) {
  fs::path dir = pathOf(GetUserCacheDir());
  std::error_code ec;
  // Only saving creates the folder; an existing one is not an error.
  fs::create_directories(dir, ec);
  if (ec) return fail(errors::format("mkdir {}: {}", textOf(dir), ec.message()));
  return file_io::writeAll(textOf(dir / kTokenFile), token, 0600, true);
}

}  // namespace mireval::config
