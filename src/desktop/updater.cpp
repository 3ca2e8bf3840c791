/*
 * Works on the updater program in the current working directory: one function puts a waiting
 * replacement in place, the other launches the updater. They share only the name from
 * platform::updaterFileName(), so the swap has to run before the launch for the replacement to be
 * the one started.
 */
#include "desktop/updater.hpp"

#include <filesystem>

#include "base/crypto.hpp"
#include "base/log.hpp"
#include "base/utf8_path.hpp"
#include "desktop/platform/platform.hpp"

namespace mireval::desktop {
namespace {

namespace fs = std::filesystem;

}  // namespace

void handleUpdateTempFile() {
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (ec) {
    log::info("获取运行目录失败: {}", ec.message());
    return;
  }
  const fs::path updater = cwd / platform::updaterFileName();
  const fs::path replacement = cwd / (platform::updaterFileName() + ".temp");
  if (!fs::exists(replacement, ec)) return;
  if (fs::exists(updater, ec)) {
    fs::remove(updater, ec);
    if (ec) {
      log::info("删除旧 {} 失败: {}", platform::updaterFileName(), ec.message());
      return;
    }
  }
  fs::rename(replacement, updater, ec);
  if (ec) {
    log::info("重命名 {}.temp 失败: {}", platform::updaterFileName(), ec.message());
    return;
  }
  log::info("成功更新 {}", platform::updaterFileName());
}

Status startUpdater(const std::string& files) {
  // Compared as text: only the empty string and exactly [] count as no files.
  if (files.empty() || files == "[]") return fail(errors::make("没有更新文件"));
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (ec) return fail(errors::format("获取运行目录失败: {}", ec.message()));
  const fs::path updater = cwd / platform::updaterFileName();
  if (!fs::exists(updater, ec)) return fail(errors::format("更新程序不存在: {}", utf8_path::textOf(updater)));
  // Base64 keeps quotes, spaces and line breaks in the list out of the command line. The updater
  // runs in the same folder as this process.
  auto started =
      platform::startDetached({utf8_path::textOf(updater), crypto::base64Encode(files)}, utf8_path::textOf(cwd));
  if (!started) return fail(errors::wrap("启动更新程序失败: %w", started.error()));
  return {};
}

}  // namespace mireval::desktop
