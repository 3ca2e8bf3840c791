// The desktop integration on Windows: PowerShell for the shortcut, app packages, fonts and toasts, the
// file manager, and the shell's open action. Every value reaches PowerShell as literal data
// (desktop/windows_scripts.hpp).
#include "desktop/platform/platform.hpp"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// windows.h maps these names to its own A/W functions; ours are declared in platform.hpp.
#undef CopyFile
#undef DeleteFile

#include <filesystem>

#include "base/process.hpp"
#include "base/wide_text.hpp"
#include "desktop/windows_scripts.hpp"

namespace mireval::desktop::platform {
namespace {

namespace fs = std::filesystem;

using wide_text::narrow;
using wide_text::widen;

fs::path fromUtf8(const std::string& s) {
  return fs::path{widen(s)};
}
std::string toUtf8(const fs::path& p) {
  return narrow(p.wstring());
}

std::string lastErrorText(DWORD code) {
  return wide_text::systemMessage(code);
}

// A file held open by another program (ERROR_SHARING_VIOLATION) gets the code "permission" too,
// alongside denied access and write protection.
Error systemError(std::string_view action, const std::string& path, DWORD code) {
  bool refused = code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT || code == ERROR_SHARING_VIOLATION;
  return Error{fmt::format("{} {}: {}", action, path, lastErrorText(code)), refused ? "permission" : ""};
}

// Waits for the script and judges it by its exit status, so a script passed here must exit with a
// failure status when it fails; the shortcut and toast scripts set $ErrorActionPreference to Stop,
// which does this.
Status runPowerShell(const std::vector<std::string>& argv) {
  auto outcome = process::run({.argv = argv, .capture = process::Capture::Combined});
  if (!outcome) return fail(outcome.error());
  if (!outcome->succeeded()) return fail(process::failure(*outcome));
  return {};
}

// Closes the handle at scope end. Both INVALID_HANDLE_VALUE and null are skipped, since Windows
// functions use either one to mean no handle.
struct Handle {
  HANDLE h{INVALID_HANDLE_VALUE};
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
};

class ToastNotifier : public Notifier {
 public:
  // Starts a PowerShell process of its own for each notification and keeps no state, so it needs
  // no lock.
  Status notify(const std::string& title, const std::string& message) override {
    return runPowerShell(windows::powershellBypassCommand(windows::toastScript(kApplicationId, title, message), true));
  }
};

}  // namespace

std::optional<std::string> homeDir() {
  if (auto* profile = _wgetenv(L"USERPROFILE"); profile && *profile) return narrow(profile);
  PWSTR path = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path))) {
    std::string out = narrow(path);
    // The shell allocates the path and leaves freeing it to the caller; out already holds a
    // converted copy.
    CoTaskMemFree(path);
    return out;
  }
  return std::nullopt;
}

Result<std::string> executablePath() {
  // Room for the longest path Windows supports, about 32767 characters, and its terminator. n does
  // not count the terminator, so the resize leaves just the path.
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0) return fail(errors::make(lastErrorText(GetLastError())));
  buffer.resize(n);
  return narrow(buffer);
}

Result<std::string> desktopDir() {
  auto home = homeDir();
  if (!home) return fail(errors::make("%USERPROFILE% is not defined"));
  return toUtf8(fromUtf8(*home) / "Desktop");
}

std::string updaterFileName() {
  return "update.exe";
}

Status startDetached(const std::vector<std::string>& argv, const std::string& workingDirectory) {
  std::wstring line = widen(windows::commandLine(argv));
  std::wstring folder = widen(workingDirectory);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may modify the command line in place, so it gets the string's own writable
  // buffer. An empty workingDirectory becomes null, and the child then inherits the current
  // folder.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    return fail(errors::format("exec: \"{}\": {}", argv.front(), lastErrorText(GetLastError())));
  }
  // Closing the handles only gives up this process's references; the started program keeps
  // running.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

bool CheckDesktopShortcutExists(const std::string& name) {
  auto home = homeDir();
  if (!home) return false;
  std::error_code ec;
  return fs::exists(fromUtf8(*home) / "Desktop" / fromUtf8(name + ".lnk"), ec);
}

Status CreateDesktopShortcut(const std::string& name) {
  auto executable = executablePath();
  if (!executable) return fail(errors::wrap("无法获取可执行文件路径: %w", executable.error()));
  auto home = homeDir();
  if (!home) return fail(errors::make("无法获取用户主目录: %USERPROFILE% is not defined"));
  auto shortcut = toUtf8(fromUtf8(*home) / "Desktop" / fromUtf8(name + ".lnk"));
  auto folder = toUtf8(fromUtf8(*executable).parent_path());
  return runPowerShell(windows::powershellCommand(windows::shortcutScript(shortcut, *executable, folder)));
}

Status showInFileManager(const std::string& path, const Opener&) {
  // The switch and the path stay separate arguments so that commandLine quotes only the path:
  // C:\My Dir\a.txt gives explorer /select, "C:\My Dir\a.txt". In one argument, the space would
  // put the switch inside the quotes too.
  return startDetached({"explorer", "/select,", path});
}

Status openWithDefaultApp(const std::string& path, const Opener&) {
  std::wstring file = widen(path);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // SEE_MASK_NOASYNC makes the call finish its work before returning, which matters on a thread
  // without a message loop; SEE_MASK_FLAG_NO_UI suppresses the error dialog, leaving the failure
  // to the returned Status.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return fail(errors::make(lastErrorText(GetLastError())));
  return {};
}

Status installAppxPackage(const std::string& path) {
  auto outcome = process::run(
      {.argv = windows::powershellCommand(windows::appxInstallScript(path)), .capture = process::Capture::Combined});
  // The Result goes on unchecked because appxInstallOutcome handles a process that did not start
  // as well as one that failed.
  return windows::appxInstallOutcome(outcome);
}

Status CopyFile(const std::string& source, const std::string& destination) {
  // Other readers may share the source, but a program that has it open for writing makes this fail
  // with a sharing violation. The destination is opened afterwards, so a missing source does not
  // truncate it.
  Handle from{CreateFileW(widen(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (from.h == INVALID_HANDLE_VALUE) return fail(systemError("open", source, GetLastError()));
  Handle to{CreateFileW(widen(destination).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr)};
  if (to.h == INVALID_HANDLE_VALUE) return fail(systemError("open", destination, GetLastError()));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from.h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return fail(systemError("read", source, GetLastError()));
    }
    if (got == 0) break;
    DWORD written = 0;
    if (!WriteFile(to.h, buffer.data(), got, &written, nullptr) || written != got) {
      return fail(systemError("write", destination, GetLastError()));
    }
  }
  if (!FlushFileBuffers(to.h)) return fail(systemError("sync", destination, GetLastError()));
  return {};
}

Result<std::string> systemFontDir() {
  auto* windir = _wgetenv(L"WINDIR");
  if (!windir || !*windir) return fail(errors::make("%WINDIR% is not defined"));
  return toUtf8(fs::path{windir} / "Fonts");
}

Result<bool> isFontRegistered(const std::string& stem, const std::string& fileName) {
  // The profile is skipped: anything it printed would land in the combined output, and
  // isTrueOutput accepts nothing but the word True.
  auto outcome =
      process::run({.argv = windows::powershellBypassCommand(windows::fontLookupScript(stem, fileName), true),
                    .capture = process::Capture::Combined});
  if (!outcome) return fail(outcome.error());
  if (!outcome->succeeded()) return fail(process::failure(*outcome));
  return windows::isTrueOutput(outcome->output);
}

// Only builds the command. The script gets the bare file name, a.ttf for C:\Windows\Fonts\a.ttf,
// as the registry value and the full systemPath for loading the font.
std::vector<std::string> fontRegistrationCommand(const std::string& localPath, const std::string& systemPath) {
  auto fileName = toUtf8(fromUtf8(systemPath).filename());
  return windows::powershellBypassCommand(windows::fontRegistrationScript(localPath, fileName, systemPath), false);
}

std::unique_ptr<Notifier> makeSystemNotifier() {
  return std::make_unique<ToastNotifier>();
}

}  // namespace mireval::desktop::platform
