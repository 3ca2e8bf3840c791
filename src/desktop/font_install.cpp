/*
 * Copies a font into the system folder and then runs the registration command through a
 * replaceable runner. A failed copy ends the installation, whereas a failed registration is
 * weighed by its output, by the time limit and by whether the file is in place. The order of those
 * checks decides which answer the caller gets.
 */
#include "desktop/font_install.hpp"

#include <filesystem>

#include "base/log.hpp"
#include "base/utf8_path.hpp"
#include "desktop/platform/platform.hpp"

namespace mireval::desktop {
namespace {

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(utf8_path::pathOf(path), ec);
}

}  // namespace

Result<process::Outcome> runWithTimeLimit(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  return process::run({.argv = argv, .capture = process::Capture::Combined, .timeLimit = limit});
}

Status installFontToSystem(const std::string& localPath, const std::string& systemPath,
                           const std::vector<std::string>& registration, const TimedRunner& run) {
  std::error_code ignored;
  std::filesystem::create_directories(utf8_path::pathOf(systemPath).parent_path(), ignored);
  if (auto copied = platform::CopyFile(localPath, systemPath); !copied) {
    // Fonts::afterInstallFailure() recognises permission problems by the wording of this message
    // and of the one for denied registration, so those texts must change together.
    if (copied.error().has("permission")) {
      return fail(
          errors::wrap("权限不足，无法将字体复制到系统目录，请以管理员身份运行程序或手动安装字体: %w", copied.error()));
    }
    return fail(errors::wrap("复制字体文件失败: %w", copied.error()));
  }
  if (exists(systemPath)) log::println("字体文件已成功复制到系统字体目录:", systemPath);

  auto outcome = run(registration, kRegistrationLimit);
  if (outcome && outcome->succeeded()) return {};
  // If the program could not be run at all, there is no output and no timeout, and the decision
  // falls to the file check at the end.
  const std::string output = outcome ? outcome->output : std::string{};
  const bool timedOut = outcome && outcome->timedOut;
  Error error = outcome ? process::failure(*outcome) : outcome.error();
  // Checked before the timeout and the file check, since either of those would turn a denied
  // registration into a success.
  if (contains(output, "Access is denied") || contains(output, "权限不足")) {
    return fail(errors::format("安装字体需要管理员权限: {}, 错误信息: {}", error, output));
  }
  if (timedOut || contains(output, "超时")) {
    log::line("字体注册超时，但文件已复制到系统目录，视为安装成功");
    return {};
  }
  // Reached for other registration errors: they count as failure if the font file is missing from
  // the system folder.
  if (!exists(systemPath)) return fail(errors::format("注册字体到系统失败: {}, 输出: {}", error, output));
  log::println("字体文件已在系统目录中，视为安装成功，忽略注册错误:", error);
  return {};
}

}  // namespace mireval::desktop
