// The desktop operations the page calls on `Core`: the updater, the app package, showing, opening,
// copying, deleting and reading files, file dialogs, notifications and subtitle fonts.
//
// Threads: every operation may be called from any thread, several at once; they share no state except
// the shell context, which Start() sets once before the page can call. Failures come back as the texts
// the page shows.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/bindings.hpp"
#include "base/result.hpp"
#include "shell/shell_context.hpp"
#include "desktop/fonts.hpp"
#include "desktop/notifier.hpp"
#include "desktop/platform/platform.hpp"

namespace mireval::desktop {

struct DesktopOptions {
  std::shared_ptr<Notifier> notifier;        // ShowMessage; empty: the system's notifications
  platform::Opener opener;                   // how files are opened (Linux: xdg-open)
  FontsOptions fonts;                        // empty system: the real one, using `opener`
  std::chrono::milliseconds quitDelay{500};  // after starting the updater, before quitting
};

class Desktop {
 public:
  explicit Desktop(DesktopOptions options = {});

  // The start-up hook's setter: dialogs and the updater's quit go through this shell.
  void Start(std::shared_ptr<ShellContext> shell);

  // Starts the updater beside the program with the list as one Base64 argument and quits the window
  // after `quitDelay` on a background task. Fails with "没有更新文件" for "" or "[]".
  Status RunUpdateProgram(const std::string& files);
  // A relative path is taken from the working directory.
  Status InstallAppxPackage(const std::string& packagePath);
  Status OpenFilePath(const std::string& path);
  Status OpenFile(const std::string& path);
  // Overwrites a file of the same name on the desktop.
  Status CopyFileToDesktop(const std::string& path);
  // Deletes a file or a whole folder inside output/, temp/ or the voice library (assets/my/) of the
  // working directory; a failure to delete is ignored. Any other path is refused with a message that
  // names it, and nothing is deleted.
  Status DeleteFile(const std::string& path);
  Result<std::string> OpenFileDialog(const OpenDialogOptions& options);
  Result<std::vector<std::string>> OpenMultipleFilesDialog(const OpenDialogOptions& options);
  Status ShowMessage(const std::string& title, const std::string& message);
  Result<Bytes> ReadFile(const std::string& path);
  Status DownloadAndInstallFont(const std::string& fontName, const std::string& url, bool install);

  Notifier& notifier() { return *notifier_; }

 private:
  std::shared_ptr<ShellContext> shell() const;

  std::shared_ptr<Notifier> notifier_;
  platform::Opener opener_;
  Fonts fonts_;
  std::chrono::milliseconds quitDelay_;
  mutable std::mutex mutex_;
  std::shared_ptr<ShellContext> shell_;
};

}  // namespace mireval::desktop
