// Everything in the desktop module that depends on the operating system, implemented once in linux.cpp
// and once in windows.cpp. Every function is thread-safe and may block briefly (file system, starting a
// program); none waits for a started program unless it says so.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "desktop/notifier.hpp"

namespace mireval::desktop::platform {

// How files are handed to the user's applications. On Linux `program` opens a file or folder with the
// user's chosen application (xdg-open); tests put a recorder there. Windows uses the shell's open action
// and ignores it.
struct Opener {
  std::string program{"xdg-open"};
};

// The user's home folder; nothing when it cannot be determined.
std::optional<std::string> homeDir();
// The running executable's full path.
Result<std::string> executablePath();
// The desktop folder: Desktop under the home folder (on Linux the XDG desktop folder when one is set).
Result<std::string> desktopDir();
// "update.exe" on Windows, "update" elsewhere; the downloaded replacement is this name plus ".temp".
std::string updaterFileName();

// Starts a program with `argv` (never through a shell) and returns once it runs; its end is collected in
// the background. Fails with the reason when it could not be started.
Status startDetached(const std::vector<std::string>& argv, const std::string& workingDirectory = {});

// The start-up shortcut: on Windows Desktop\NAME.lnk, on Linux a launcher NAME.desktop in the user's
// applications menu. The target is the running executable, started in its own folder.
bool CheckDesktopShortcutExists(const std::string& name);
Status CreateDesktopShortcut(const std::string& name);

// Shows the file selected in the file manager (falls back to opening its folder); does not wait.
Status showInFileManager(const std::string& path, const Opener& opener);
// Opens the file with its associated application, the path as one argument; does not wait.
Status openWithDefaultApp(const std::string& path, const Opener& opener);
// Installs an app package (Windows only); `path` is absolute and exists. Runs the installer to its end.
Status installAppxPackage(const std::string& path);

// Creates or truncates `destination` (0666 before the process's mask), copies everything, flushes it to
// the disk and closes both; the first failure is returned, a refused access with code "permission".
Status CopyFile(const std::string& source, const std::string& destination);

// The folder where fonts are installed for the system or the user (Windows: %WINDIR%\Fonts; Linux:
// ~/.local/share/fonts).
Result<std::string> systemFontDir();
// Whether the font is known to the system beyond its file in systemFontDir() (registry or font cache).
// Fails when the lookup itself could not run.
Result<bool> isFontRegistered(const std::string& stem, const std::string& fileName);
// The program that registers a copied font (PowerShell registration script; fc-cache on Linux).
std::vector<std::string> fontRegistrationCommand(const std::string& localPath, const std::string& systemPath);

// Desktop notifications with application id "Mireval": a Windows toast, libnotify on Linux.
std::unique_ptr<Notifier> makeSystemNotifier();

}  // namespace mireval::desktop::platform
