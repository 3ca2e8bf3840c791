// The command lines and PowerShell scripts of the Windows desktop integration, as plain functions so
// they are built and tested on every platform. Every value reaches PowerShell as literal data: a
// single-quoted literal in which each of PowerShell's four single-quote characters is doubled, and
// wildcard characters escaped wherever PowerShell would match a pattern. The scripts themselves use no
// double-quoted (expanding) strings. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"

namespace mireval::desktop::windows {

inline constexpr const char* kFontsRegistryKey = R"(HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts)";

// 'text' with ' ‘ ’ ‚ ‛ doubled: PowerShell reads it back as exactly `text`.
std::string psLiteral(std::string_view text);

// {"powershell", "-Command", script}
std::vector<std::string> powershellCommand(const std::string& script);
// {"powershell", "-ExecutionPolicy", "Bypass", ["-NoProfile",] "-Command", script}
std::vector<std::string> powershellBypassCommand(const std::string& script, bool noProfile);

// Creates `shortcutPath` (.lnk) pointing at `targetPath`, started in `workingDirectory`.
std::string shortcutScript(std::string_view shortcutPath, std::string_view targetPath,
                           std::string_view workingDirectory);
// Add-AppxPackage -Path PATH -ForceApplicationShutdown
std::string appxInstallScript(std::string_view packagePath);
// Prints "True" when a value of the installed-fonts key is named like *stem* or holds *fileName*,
// else (also on any exception) "False".
std::string fontLookupScript(std::string_view stem, std::string_view fileName);
// Registers an already copied font: a background job writes the registry value and loads the font,
// waited for at most 10 seconds; exit code 0 on success or on the job's time-out, 1 on failure.
std::string fontRegistrationScript(std::string_view localPath, std::string_view systemFileName,
                                   std::string_view systemPath);
// A toast with the application id, title and message.
std::string toastScript(std::string_view appId, std::string_view title, std::string_view message);

// What an Add-AppxPackage run means: success; "HEVC高清解码器已安装或已安装更新版本，无需重复安装" when a
// newer or equal version is installed ("0x80073D06", "DeploymentError"); else "安装失败: ERROR, 输出: OUTPUT".
Status appxInstallOutcome(const Result<process::Outcome>& outcome);
// The font lookup's answer: its output, trimmed of white space, is "True".
bool isTrueOutput(std::string_view output);

// The command line CreateProcess receives for `argv`, quoted so CommandLineToArgvW gives `argv` back.
std::string commandLine(const std::vector<std::string>& argv);

}  // namespace mireval::desktop::windows
