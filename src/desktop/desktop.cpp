/*
 * Carries out the page's desktop requests: each method checks its input as far as needed, then
 * hands the work to the platform layer, the shell, the notifier or Fonts. Paths and results travel
 * as UTF-8 text and become filesystem paths just for the checks and joins. The shell arrives
 * through Start(), and until then the file dialogs fail with a message. The mutex guards that one
 * pointer and is not held while a dialog is open.
 */
#include "desktop/desktop.hpp"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "base/file_io.hpp"
#include "base/log.hpp"
#include "base/utf8_path.hpp"
#include "desktop/updater.hpp"

namespace mireval::desktop {
namespace {

namespace fs = std::filesystem;

Status requireExisting(const std::string& path) {
  std::error_code ec;
  // With an error code, exists() answers false instead of throwing, so a path that can't be
  // examined is reported as missing too.
  if (path.empty() || !fs::exists(utf8_path::pathOf(path), ec)) return fail(errors::format("文件路径不存在: {}", path));
  return {};
}

Error noShell() {
  return errors::make("窗口尚未启动");
}

// What the program writes and the page may delete: results, working files and the voice library, all
// in the working directory. Resolved through symbolic links, so neither ".." nor a link leads out.
constexpr const char* kDeletableFolders[] = {"output", "temp", "assets/my"};

// The folder itself counts: the page may empty temp/ as a whole.
bool isWithin(const fs::path& path, const fs::path& folder) {
  // Compares whole path elements, not characters: /w/temp/a is within /w/temp, while /w/temp2 is
  // not, because "temp2" differs from "temp". A path shorter than the folder fails as well, since
  // the folder's elements are not used up.
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

bool mayDelete(const std::string& path) {
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (ec) return false;
  // Joining with an absolute path yields that path alone, so both kinds work here. The weak form
  // accepts a target that doesn't exist yet. In /w, "output/../src" resolves to /w/src and matches
  // no folder.
  auto target = fs::weakly_canonical(cwd / utf8_path::pathOf(path), ec);
  if (ec) return false;
  return std::any_of(std::begin(kDeletableFolders), std::end(kDeletableFolders), [&](const char* folder) {
    std::error_code missing;
    auto root = fs::weakly_canonical(cwd / folder, missing);
    // The root is resolved like the target, so a working directory reached through a link still
    // compares equal. A root that can't be resolved permits nothing.
    return !missing && isWithin(target, root);
  });
}

FontsOptions withOpener(FontsOptions fonts, const platform::Opener& opener) {
  // Must happen before Fonts is constructed: given no system, Fonts builds one with a default
  // opener, and the caller's opener would be lost for fonts.
  if (!fonts.system) fonts.system = makeSystemFontSystem(opener);
  return fonts;
}

}  // namespace

// The opener is copied, not moved, into `opener_` because the initializer of `fonts_` reads it
// again.
Desktop::Desktop(DesktopOptions options)
    : notifier_{options.notifier ? std::move(options.notifier)
                                 : std::shared_ptr<Notifier>{platform::makeSystemNotifier()}},
      opener_{options.opener},
      fonts_{withOpener(std::move(options.fonts), options.opener)},
      quitDelay_{options.quitDelay} {}

void Desktop::Start(std::shared_ptr<ShellContext> shell) {
  std::lock_guard lock{mutex_};
  shell_ = std::move(shell);
}

// Returns a copy of the pointer, so the caller keeps the shell alive and uses it after the lock is
// released.
std::shared_ptr<ShellContext> Desktop::shell() const {
  std::lock_guard lock{mutex_};
  return shell_;
}

Status Desktop::RunUpdateProgram(const std::string& files) {
  if (auto started = startUpdater(files); !started) return started;
  // The updater replaces the program's files, so the window must close; the page gets its answer first.
  std::thread{[shell = shell(), delay = quitDelay_] {
    std::this_thread::sleep_for(delay);
    if (shell) shell->quit();
  }}.detach();
  return {};
}

Status Desktop::InstallAppxPackage(const std::string& packagePath) {
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (ec) return fail(errors::format("获取运行目录失败: {}", ec.message()));
  fs::path path = utf8_path::pathOf(packagePath);
  // Made absolute before it is passed on: "pkg/a.msix" in /w becomes /w/pkg/a.msix, which is also
  // what the error message shows.
  if (path.is_relative()) path = cwd / path;
  if (!fs::exists(path, ec)) return fail(errors::format("安装包文件不存在: {}", utf8_path::textOf(path)));
  return platform::installAppxPackage(utf8_path::textOf(path));
}

Status Desktop::OpenFilePath(const std::string& path) {
  if (auto found = requireExisting(path); !found) return found;
  return platform::showInFileManager(path, opener_);
}

Status Desktop::OpenFile(const std::string& path) {
  if (auto found = requireExisting(path); !found) return found;
  return platform::openWithDefaultApp(path, opener_);
}

Status Desktop::CopyFileToDesktop(const std::string& path) {
  auto desktop = platform::desktopDir();
  if (!desktop) return fail(desktop.error());
  std::error_code ec;
  // A failure here is left to the copy below, whose status is what the caller gets.
  fs::create_directories(utf8_path::pathOf(*desktop), ec);
  return platform::CopyFile(path, utf8_path::textOf(utf8_path::pathOf(*desktop) / utf8_path::pathOf(path).filename()));
}

Status Desktop::DeleteFile(const std::string& path) {
  // An empty path means there is nothing to delete and counts as success; without this line it
  // would resolve to the working directory and be refused.
  if (path.empty()) return {};
  if (!mayDelete(path)) {
    return fail(errors::format("拒绝删除: {} 不在本程序的输出、临时或音色文件夹中", path));
  }
  std::error_code ignored;
  fs::remove_all(utf8_path::pathOf(path), ignored);
  return {};
}

Result<std::string> Desktop::OpenFileDialog(const OpenDialogOptions& options) {
  auto s = shell();
  if (!s) return fail(noShell());
  return s->openFileDialog(options);
}

Result<std::vector<std::string>> Desktop::OpenMultipleFilesDialog(const OpenDialogOptions& options) {
  auto s = shell();
  if (!s) return fail(noShell());
  return s->openMultipleFilesDialog(options);
}

Status Desktop::ShowMessage(const std::string& title, const std::string& message) {
  return notifier_->notify(title, message);
}

Result<Bytes> Desktop::ReadFile(const std::string& path) {
  auto content = file_io::readAll(path);
  if (!content) return fail(content.error());
  return Bytes{std::move(*content)};
}

Status Desktop::DownloadAndInstallFont(const std::string& fontName, const std::string& url, bool install) {
  return fonts_.DownloadAndInstallFont(fontName, url, install);
}

}  // namespace mireval::desktop
