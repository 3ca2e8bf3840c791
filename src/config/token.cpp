/*
 * Keeps the user token as the whole content of one file in a per-user directory. Reading and
 * writing both ask GetUserCacheDir for the place, so a changed environment can make a stored token
 * seem absent.
 */
#include "config/token.hpp"

#include <cstdlib>
#include <filesystem>

#include "base/file_io.hpp"
#include "base/environment.hpp"
#include "base/os.hpp"

namespace fs = std::filesystem;

namespace mireval::config {
namespace {

constexpr const char* kTokenFile = "ZUVOENV.ENV";

}  // namespace

std::string GetUserCacheDir() {
  if (auto home = os::homeDir(); !home.empty()) return (fs::path{home} / ".cache" / "zuvo").string();
  // Used as it stands, with no subdirectory added.
  if (auto xdg = environment::get("XDG_CACHE_HOME"); !xdg.empty()) return xdg;
  if (environment::get("HOME").empty()) return (fs::path{"AppData"} / "Local" / "zuvo").string();
  return (fs::path{environment::get("HOME")} / ".zuvo").string();
}

std::string GetUserToken() {
  auto content = file_io::readAll((fs::path{GetUserCacheDir()} / kTokenFile).string());
  // A failed read looks the same as an empty file.
  return content ? *content : std::string{};
}

Status SetUserToken(const std::string& token) {
  fs::path dir{GetUserCacheDir()};
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(errors::format("mkdir {}: {}", dir.string(), ec.message()));
  // Mode 0600 lets only the owner read or write the token.
  return file_io::writeAll((dir / kTokenFile).string(), token, 0600, true);
}

}  // namespace mireval::config
