/*
 * Fetches a font into the local fonts folder and, if asked, installs it for the system through a
 * FontSystem. A font already present locally is not downloaded again, and one already installed is
 * not installed again. Installation runs on its own thread while the caller waits for a limited
 * time. Failure and timeout have separate fallbacks, which may accept the font as installed or
 * open it for the user to install by hand.
 */
#include "desktop/fonts.hpp"

#include <filesystem>
#include <future>
#include <thread>

#include "base/crypto.hpp"
#include "base/http_client.hpp"
#include "base/log.hpp"
#include "base/utf8_path.hpp"
#include "desktop/font_install.hpp"

namespace mireval::desktop {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/91.0.4472.124 Safari/537.36";

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(utf8_path::pathOf(path), ec);
}

// The name without its extension: up to the last dot of the last path element.
std::string stemOf(const std::string& fileName) {
  auto slash = fileName.find_last_of("/\\");
  auto dot = fileName.rfind('.');
  // A dot in a folder name is not an extension: "My.Font.ttf" gives "My.Font", but "a.b/c" comes
  // back whole because its dot precedes the slash.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName;
  return fileName.substr(0, dot);
}

class SystemFontSystem : public FontSystem {
 public:
  explicit SystemFontSystem(platform::Opener opener) : opener_{std::move(opener)} {}

  Result<std::string> systemFontPath(const std::string& fileName) override {
    auto dir = platform::systemFontDir();
    if (!dir) return fail(dir.error());
    return utf8_path::textOf(utf8_path::pathOf(*dir) / utf8_path::pathOf(fileName));
  }

  bool isFontInstalledInSystem(const std::string& fileName) override {
    // A file in the system folder is enough by itself; the registration is looked up when the file
    // is absent or the folder is unknown.
    if (auto path = systemFontPath(fileName); path && exists(*path)) return true;
    auto registered = platform::isFontRegistered(stemOf(fileName), fileName);
    if (!registered) {
      log::println("检测字体安装状态失败:", registered.error());
      // A failed lookup counts as not installed, so the caller goes on to try an installation.
      return false;
    }
    return *registered;
  }

  Status installFontToSystem(const std::string& localPath, const std::string& systemPath) override {
    // The namespace is spelled out because the plain name would find this member, which hides the
    // free function.
    return desktop::installFontToSystem(localPath, systemPath,
                                        platform::fontRegistrationCommand(localPath, systemPath));
  }

  Status ShowFontInstallGuide(const std::string& localPath) override {
    if (!exists(localPath)) return fail(errors::format("字体文件不存在: {}", localPath));
    if (auto opened = platform::openWithDefaultApp(localPath, opener_); !opened) {
      return fail(errors::wrap("打开字体文件失败: %w", opened.error()));
    }
    return {};
  }

 private:
  platform::Opener opener_;
};

}  // namespace

std::shared_ptr<FontSystem> makeSystemFontSystem(platform::Opener opener) {
  return std::make_shared<SystemFontSystem>(std::move(opener));
}

bool isPlainFileName(const std::string& name) {
  // The colon is refused because on Windows it can introduce a drive, as in "C:a.ttf". The
  // embedded null is refused because system calls would cut the name off there.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

Status DownloadFile(const std::string& url, const std::string& destination) {
  // Written beside the destination and moved into place only when complete: a broken transfer must not
  // leave a partial font that every later call would take as present.
  const std::string partial = destination + "." + crypto::uuidV4() + ".part";
  auto response =
      http::perform({.method = "GET", .url = url, .headers = {{"User-Agent", kUserAgent}}, .downloadTo = partial});
  std::error_code ec;
  if (!response) {
    fs::remove(utf8_path::pathOf(partial), ec);
    return fail(response.error());
  }
  // The body of an error answer was written to the partial file as well, so it is removed here
  // before it can pass for a font.
  if (response->status != 200) {
    fs::remove(utf8_path::pathOf(partial), ec);
    return fail(errors::format("下载失败，状态码：{}", response->status));
  }
  // Both names are in the same folder, so this is a rename within one file system and not a copy.
  // An existing destination file is replaced.
  fs::rename(utf8_path::pathOf(partial), utf8_path::pathOf(destination), ec);
  if (ec) {
    fs::remove(utf8_path::pathOf(partial), ec);
    return fail(errors::format("rename {}: {}", destination, ec.message()));
  }
  return {};
}

Fonts::Fonts(FontsOptions options)
    : system_{options.system ? std::move(options.system) : makeSystemFontSystem()}, installWait_{options.installWait} {}

Status Fonts::DownloadAndInstallFont(const std::string& fontName, const std::string& url, bool install) {
  // Checked first because the name is joined to the local folder and later to the system folder;
  // "../a.ttf" would lead out of both.
  if (!isPlainFileName(fontName)) return fail(errors::format("字体文件名无效: {}", fontName));
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (ec) return fail(errors::format("获取当前目录失败: {}", ec.message()));
  const std::string localPath = utf8_path::textOf(cwd / "fonts" / utf8_path::pathOf(fontName));
  // Presence is judged by name alone: if the file exists, `url` is not used, even if it points to
  // different content.
  if (!exists(localPath)) {
    fs::create_directories(cwd / "fonts", ec);
    if (ec) return fail(errors::format("创建字体目录失败: {}", ec.message()));
    log::println("开始下载字体文件:", url);
    if (auto downloaded = DownloadFile(url, localPath); !downloaded) {
      return fail(errors::wrap("下载字体文件失败: %w", downloaded.error()));
    }
    log::println("字体文件下载成功:", localPath);
  }
  if (!install) return {};
  return installIntoSystem(fontName, localPath);
}

Status Fonts::installIntoSystem(const std::string& fontName, const std::string& localPath) {
  log::line("准备安装字体到Windows系统...");
  // Asked before a thread is started, so a repeated request returns at once.
  if (system_->isFontInstalledInSystem(fontName)) {
    log::println("字体已安装在系统中:", fontName);
    return {};
  }
  auto systemPath = system_->systemFontPath(fontName);
  if (!systemPath) return fail(errors::wrap("系统级安装字体失败: %w", systemPath.error()));
  log::println("开始系统级安装字体:", fontName);
  // A one-place mailbox: the installation can always deliver its result, even after we stopped waiting.
  auto mailbox = std::make_shared<std::promise<Status>>();
  auto result = mailbox->get_future();
  // Everything is captured by value and `this` is left out, because the thread may still run after
  // this call, or the Fonts object, is gone. A future taken from a promise doesn't block when
  // destroyed, so returning early is possible.
  std::thread{[system = system_, localPath, target = *systemPath, mailbox] {
    mailbox->set_value(system->installFontToSystem(localPath, target));
  }}.detach();
  // By default the wait is 30 seconds and the registration is limited to 15, which leaves about 15
  // for the copy before the timeout path is taken.
  if (result.wait_for(installWait_) != std::future_status::ready) {
    return afterInstallTimeout(fontName, localPath, *systemPath);
  }
  Status installed = result.get();
  if (installed) {
    log::line("字体安装成功!");
    return {};
  }
  return afterInstallFailure(installed.error(), localPath);
}

Status Fonts::afterInstallFailure(const Error& installError, const std::string& localPath) {
  log::println("系统级安装字体失败:", installError);
  const std::string& text = installError.message();
  // Matches the texts that installFontToSystem() produces for a refused copy and a denied
  // registration. These return without opening the font viewer.
  if (text.find("权限不足") != std::string::npos || text.find("管理员权限") != std::string::npos) {
    return fail(errors::wrap("安装字体需要管理员权限: %w", installError));
  }
  log::line("尝试打开字体文件让用户手动安装...");
  if (auto guide = system_->ShowFontInstallGuide(localPath); !guide) {
    return fail(errors::format("字体安装失败：系统级安装错误 - {}；手动安装错误 - {}", installError, guide.error()));
  }
  log::line("已打开字体安装向导，请按照提示完成安装");
  // Still a failure although the viewer opened: the font isn't installed until the user finishes
  // there, and the message says so.
  return fail(errors::wrap("系统级安装字体失败，已打开手动安装向导: %w", installError));
}

Status Fonts::afterInstallTimeout(const std::string& fontName, const std::string& localPath,
                                  const std::string& systemPath) {
  log::line("字体安装操作超时，检查字体是否已安装...");
  // The installer copies before it registers, so it may have put the file in place while the
  // registration is still running. Either sign is accepted, and the thread is left to finish.
  if (exists(systemPath) || system_->isFontInstalledInSystem(fontName)) {
    log::line("字体文件已复制到系统目录或已注册，视为安装成功");
    return {};
  }
  log::line("尝试打开字体文件让用户手动安装...");
  // The local copy is opened, since the check above found no file in the system folder.
  if (auto guide = system_->ShowFontInstallGuide(localPath); !guide) {
    return fail(errors::wrap("字体安装超时，且手动安装失败: %w", guide.error()));
  }
  log::line("字体安装超时，已打开手动安装向导");
  return fail(errors::make("字体安装操作超时，已打开手动安装向导"));
}

}  // namespace mireval::desktop
