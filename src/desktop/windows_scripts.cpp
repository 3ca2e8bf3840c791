/*
 * Builds the PowerShell scripts and command lines that the Windows integration runs, and
 * interprets their results; nothing here starts a process. Values from callers enter a script
 * through psLiteral, which returns them already quoted, so the templates hold bare {} without
 * quotes. The finished script becomes one element of an argument list from powershellCommand or
 * powershellBypassCommand. Templates are fmt format strings, so a literal PowerShell brace is
 * written doubled.
 */
#include "desktop/windows_scripts.hpp"

#include <array>

#include <fmt/format.h>

namespace mireval::desktop::windows {
namespace {

// PowerShell ends a single-quoted string at any of these; doubling one makes it literal.
constexpr std::array<std::string_view, 5> kSingleQuotes{"'", "\u2018", "\u2019", "\u201A", "\u201B"};

// Length in bytes of the quote character starting at i, or 0 when there is none: 1 for the ASCII
// quote, 3 for the others in UTF-8. i must not exceed the text's size, or substr throws.
std::size_t quoteLengthAt(std::string_view text, std::size_t i) {
  for (auto q : kSingleQuotes) {
    if (text.substr(i, q.size()) == q) return q.size();
  }
  return 0;
}

// A literal that -like matches only as itself: [WildcardPattern]::Escape applied inside PowerShell.
std::string wildcardLiteral(std::string_view text) {
  return fmt::format("[System.Management.Automation.WildcardPattern]::Escape({})", psLiteral(text));
}

}  // namespace

// For it's the result is 'it''s'. A quote is copied twice as a whole byte sequence, so a
// three-byte U+2019 grows to six bytes; other bytes pass unchanged, and empty text gives ''.
std::string psLiteral(std::string_view text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size();) {
    if (auto n = quoteLengthAt(text, i)) {
      out.append(text.substr(i, n));
      out.append(text.substr(i, n));
      i += n;
    } else {
      out.push_back(text[i++]);
    }
  }
  out.push_back('\'');
  return out;
}

std::vector<std::string> powershellCommand(const std::string& script) {
  return {"powershell", "-Command", script};
}

// PowerShell takes everything after -Command as script text, so -NoProfile has to be added before
// it and the script comes last.
std::vector<std::string> powershellBypassCommand(const std::string& script, bool noProfile) {
  std::vector<std::string> argv{"powershell", "-ExecutionPolicy", "Bypass"};
  if (noProfile) argv.emplace_back("-NoProfile");
  argv.emplace_back("-Command");
  argv.push_back(script);
  return argv;
}

std::string shortcutScript(std::string_view shortcutPath, std::string_view targetPath,
                           std::string_view workingDirectory) {
  return fmt::format(
      "$ErrorActionPreference = 'Stop'\n"
      "$shell = New-Object -ComObject WScript.Shell\n"
      "$shortcut = $shell.CreateShortcut({})\n"
      "$shortcut.TargetPath = {}\n"
      "$shortcut.WorkingDirectory = {}\n"
      "$shortcut.Save()\n",
      psLiteral(shortcutPath), psLiteral(targetPath), psLiteral(workingDirectory));
}

std::string appxInstallScript(std::string_view packagePath) {
  return fmt::format("Add-AppxPackage -Path {} -ForceApplicationShutdown", psLiteral(packagePath));
}

std::string fontLookupScript(std::string_view stem, std::string_view fileName) {
  // -like ignores case, and the stars let either name match anywhere; wildcardLiteral keeps
  // characters such as [ in a name from acting as a pattern. Properties starting with PS are
  // skipped because PowerShell adds some itself, for example PSPath, and their text could match by
  // accident.
  return fmt::format(
      "try {{\n"
      "  $namePattern = '*' + {} + '*'\n"
      "  $dataPattern = '*' + {} + '*'\n"
      "  $fonts = Get-ItemProperty -LiteralPath {} -ErrorAction Stop\n"
      "  foreach ($property in $fonts.PSObject.Properties) {{\n"
      "    if ($property.Name -like 'PS*') {{ continue }}\n"
      "    if ($property.Name -like $namePattern -or [string]$property.Value -like $dataPattern) {{\n"
      "      Write-Output 'True'\n"
      "      exit 0\n"
      "    }}\n"
      "  }}\n"
      "  Write-Output 'False'\n"
      "}} catch {{\n"
      "  Write-Output 'False'\n"
      "}}\n",
      wildcardLiteral(stem), wildcardLiteral(fileName), psLiteral(kFontsRegistryKey));
}

std::string fontRegistrationScript(std::string_view localPath, std::string_view systemFileName,
                                   std::string_view systemPath) {
  // The registration runs in a job so that Wait-Job can limit it to 10 seconds; a timeout exits
  // with 0, a failed registration with 1. The job is a separate process that sees none of the
  // script's variables or functions, hence -ArgumentList and -InitializationScript. Its output
  // mixes messages with a boolean, which the final loop separates. When the family name cannot be
  // read, the file name becomes the registry value name. The C# source stands inside a
  // single-quoted PowerShell string and must contain no single quote.
  return fmt::format(
      "$ErrorActionPreference = 'Stop'\n"
      "$localPath = {}\n"
      "$systemFileName = {}\n"
      "$systemPath = {}\n"
      "$fontsKey = {}\n"
      "$init = {{\n"
      "  Add-Type -TypeDefinition 'using System; using System.Runtime.InteropServices; "
      "public static class MirevalFontLoader {{ "
      "[DllImport(\"gdi32.dll\", CharSet = CharSet.Unicode)] public static extern int AddFontResource(string path); "
      "[DllImport(\"user32.dll\", CharSet = CharSet.Unicode)] public static extern IntPtr SendMessageTimeout("
      "IntPtr hWnd, uint msg, UIntPtr wParam, IntPtr lParam, uint flags, uint timeout, out UIntPtr result); }}'\n"
      "  function Install-FontResource([string]$path) {{\n"
      "    [void][MirevalFontLoader]::AddFontResource($path)\n"
      "    $ignored = [UIntPtr]::Zero\n"
      "    [void][MirevalFontLoader]::SendMessageTimeout([IntPtr]0xFFFF, 0x001D, [UIntPtr]::Zero, [IntPtr]::Zero, "
      "2, 1000, [ref]$ignored)\n"
      "    Write-Output ('字体已安装: ' + $path)\n"
      "  }}\n"
      "}}\n"
      ". $init\n"
      "$job = Start-Job -InitializationScript $init "
      "-ArgumentList $localPath, $systemFileName, $systemPath, $fontsKey -ScriptBlock {{\n"
      "  param($localPath, $systemFileName, $systemPath, $fontsKey)\n"
      "  try {{\n"
      "    $valueName = $systemFileName\n"
      "    try {{\n"
      "      Add-Type -AssemblyName System.Drawing\n"
      "      $collection = New-Object System.Drawing.Text.PrivateFontCollection\n"
      "      $collection.AddFontFile($localPath)\n"
      "      $valueName = $collection.Families[0].Name + ' (TrueType)'\n"
      "    }} catch {{\n"
      "      $valueName = $systemFileName\n"
      "    }}\n"
      "    New-ItemProperty -LiteralPath $fontsKey -Name $valueName -Value $systemFileName -PropertyType String "
      "-Force -ErrorAction Stop | Out-Null\n"
      "    Install-FontResource $systemPath\n"
      "    Write-Output '字体安装成功'\n"
      "    $true\n"
      "  }} catch {{\n"
      "    Write-Output ('字体系统注册失败: ' + $_)\n"
      "    $false\n"
      "  }}\n"
      "}}\n"
      "if (-not (Wait-Job -Job $job -Timeout 10)) {{\n"
      "  Stop-Job -Job $job\n"
      "  Remove-Job -Job $job -Force\n"
      "  Write-Output '字体安装超时，但文件已复制到字体目录'\n"
      "  exit 0\n"
      "}}\n"
      "$output = @(Receive-Job -Job $job)\n"
      "Remove-Job -Job $job -Force\n"
      "$result = $false\n"
      "foreach ($item in $output) {{ if ($item -is [bool]) {{ $result = $item }} else {{ Write-Output $item }} }}\n"
      "if ($result -eq $true) {{\n"
      "  Write-Output '字体注册成功完成'\n"
      "  exit 0\n"
      "}}\n"
      "Write-Output ('字体注册失败: ' + $result)\n"
      "exit 1\n",
      psLiteral(localPath), psLiteral(systemFileName), psLiteral(systemPath), psLiteral(kFontsRegistryKey));
}

std::string toastScript(std::string_view appId, std::string_view title, std::string_view message) {
  // The literals follow the order of the placeholders, with appId last, not the parameter order.
  // Text nodes keep markup characters in the title or message as plain text.
  return fmt::format(
      "$ErrorActionPreference = 'Stop'\n"
      "[void][Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, "
      "ContentType = WindowsRuntime]\n"
      "$template = [Windows.UI.Notifications.ToastNotificationManager]::GetTemplateContent("
      "[Windows.UI.Notifications.ToastTemplateType]::ToastText02)\n"
      "$texts = $template.GetElementsByTagName('text')\n"
      "[void]$texts.Item(0).AppendChild($template.CreateTextNode({}))\n"
      "[void]$texts.Item(1).AppendChild($template.CreateTextNode({}))\n"
      "$toast = [Windows.UI.Notifications.ToastNotification]::new($template)\n"
      "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier({}).Show($toast)\n",
      psLiteral(title), psLiteral(message), psLiteral(appId));
}

Status appxInstallOutcome(const Result<process::Outcome>& outcome) {
  if (outcome && outcome->succeeded()) return {};
  std::string output = outcome ? outcome->output : std::string{};
  // Either marker in the output replaces the general error with the message that the decoder is
  // already installed, which is still a failure. A process that did not run has empty output here,
  // so its own error is used below.
  if (output.find("0x80073D06") != std::string::npos || output.find("DeploymentError") != std::string::npos) {
    return fail(errors::make("HEVC高清解码器已安装或已安装更新版本，无需重复安装"));
  }
  Error error = outcome ? process::failure(*outcome) : outcome.error();
  return fail(errors::format("安装失败: {}, 输出: {}", error, output));
}

// Trims whitespace at both ends and compares exactly: True followed by a line break counts, while
// empty output, lower-case true or extra text does not.
bool isTrueOutput(std::string_view output) {
  auto first = output.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  auto last = output.find_last_not_of(" \t\r\n");
  return output.substr(first, last - first + 1) == "True";
}

// Quotes the arguments by the rules the Microsoft C runtime uses to split a command line, so each
// arrives as it was given. An argument without whitespace or quotes is copied bare; an empty one
// becomes "", or it would vanish.
std::string commandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) {
    if (!line.empty()) line.push_back(' ');
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line.push_back('"');
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes are literal unless a quote follows them: then each is doubled and the quote escaped.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line.push_back(c);
    }
    line.append(backslashes * 2, '\\');
    line.push_back('"');
  }
  return line;
}

}  // namespace mireval::desktop::windows
