/*
 * Checks the PowerShell scripts and command lines built for Windows purely as text, so no Windows
 * is needed. The central test builds each script twice, with a hostile and a harmless value,
 * splits both with tokenize and expects the same code around the literals. The others fix the
 * argument lists, the quoting of command lines and the reading of command results.
 */
#include <gtest/gtest.h>

#include <functional>

#include "desktop/windows_scripts.hpp"

namespace mireval::desktop::windows {
namespace {

// A script split the way PowerShell reads it: its single-quoted literals (decoded) and the code around
// them, where each literal is replaced by a marker.
struct Tokens {
  std::string code;
  std::vector<std::string> literals;
};

// Gives the length in bytes of the quote at i, or 0 if there is none: 1 for the plain quote, 3 for
// a curly one in UTF-8. PowerShell accepts all five as single quotes, in any pairing.
std::size_t quoteAt(std::string_view s, std::size_t i) {
  for (std::string_view q : {"'", "\u2018", "\u2019", "\u201A", "\u201B"}) {
    if (s.substr(i, q.size()) == q) return q.size();
  }
  return 0;
}

Tokens tokenize(std::string_view s) {
  Tokens t;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t open = quoteAt(s, i);
    if (!open) {
      t.code.push_back(s[i++]);
      continue;
    }
    i += open;
    std::string literal;
    // Reads up to the closing quote. Two quotes in a row stand for one inside the literal, so
    // 'O''Brien' gives O'Brien; a quote followed by anything else ends it.
    for (;;) {
      if (i >= s.size()) {
        ADD_FAILURE() << "unterminated literal in:\n" << s;
        return t;
      }
      if (std::size_t q = quoteAt(s, i)) {
        std::size_t next = quoteAt(s, i + q);
        if (!next) {
          i += q;
          break;
        }
        literal.append(s.substr(i + q, next));  // PowerShell keeps the second of a doubled quote
        i += q + next;
      } else {
        literal.push_back(s[i++]);
      }
    }
    t.literals.push_back(literal);
    // The fixed marker keeps the value out of the code, so two scripts that differ only in their
    // values give equal code.
    t.code += "<literal>";
  }
  return t;
}

const std::string kHostile =
    "C:\\Users\\O'Brien $env:TEMP & `whoami` \u2019; \u2018x\u201B\u201A [a]* \"q\" 字体 $(calc).ttf";
const std::string kBenign = "C:\\plain.ttf";

TEST(WindowsScriptsTest, EveryValueReachesPowerShellAsOneLiteral) {
  struct Builder {
    const char* name;
    std::function<std::string(const std::string&)> build;
  };
  const Builder builders[] = {
      {"shortcut", [](const std::string& v) { return shortcutScript(v, v, v); }},
      {"appx", [](const std::string& v) { return appxInstallScript(v); }},
      {"font lookup", [](const std::string& v) { return fontLookupScript(v, v); }},
      {"font registration", [](const std::string& v) { return fontRegistrationScript(v, v, v); }},
      {"toast", [](const std::string& v) { return toastScript("Mireval", v, v); }},
  };
  for (const auto& b : builders) {
    Tokens hostile = tokenize(b.build(kHostile));
    Tokens benign = tokenize(b.build(kBenign));
    EXPECT_EQ(hostile.code, benign.code) << b.name << ": a value changed the script's code";
    // Double-quoted strings expand $ and backticks in PowerShell, so the code may not contain any.
    // The double quotes of the value itself do not count here, as they have moved into the
    // literals.
    EXPECT_EQ(hostile.code.find('"'), std::string::npos) << b.name << ": expanding strings in the code";
    auto count = std::count(hostile.literals.begin(), hostile.literals.end(), kHostile);
    // One unchanged arrival is enough, because a builder may place the value several times or also
    // use a changed form of it.
    EXPECT_GE(count, 1) << b.name << ": the value does not arrive unchanged";
  }
}

TEST(WindowsScriptsTest, LookupMatchesNamesAsDataNotAsPatterns) {
  std::string script = fontLookupScript("my[font]", "my[font].ttf");
  // Square brackets are a character set in a -like pattern, so without the escape my[font] would
  // match "myf" but not its own name.
  EXPECT_NE(script.find("WildcardPattern]::Escape('my[font]')"), std::string::npos);
  EXPECT_NE(script.find("-like 'PS*'"), std::string::npos);
  EXPECT_NE(script.find(kFontsRegistryKey), std::string::npos);
}

TEST(WindowsScriptsTest, ArgumentVectorsAreFixed) {
  EXPECT_EQ(powershellCommand("S"), (std::vector<std::string>{"powershell", "-Command", "S"}));
  EXPECT_EQ(powershellBypassCommand("S", true),
            (std::vector<std::string>{"powershell", "-ExecutionPolicy", "Bypass", "-NoProfile", "-Command", "S"}));
  EXPECT_EQ(powershellBypassCommand("S", false),
            (std::vector<std::string>{"powershell", "-ExecutionPolicy", "Bypass", "-Command", "S"}));
}

TEST(WindowsScriptsTest, CommandLinesQuoteForCommandLineToArgv) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"explorer", "/select,", "C:\\a b\\c&d.mp4"}, "explorer /select, \"C:\\a b\\c&d.mp4\""},
      {{"update.exe", "W10="}, "update.exe W10="},
      {{"p", "say \"hi\""}, "p \"say \\\"hi\\\"\""},
      {{"p", "C:\\my dir\\"}, "p \"C:\\my dir\\\\\""},
      {{"p", "a\\\\\"b"}, "p \"a\\\\\\\\\\\"b\""},
      {{"p", ""}, "p \"\""},
  };
  for (const auto& [argv, line] : cases) EXPECT_EQ(commandLine(argv), line);
}

TEST(WindowsScriptsTest, AppxAndLookupOutcomes) {
  process::Outcome ok{.exitCode = 0};
  // These two failures, told apart from others by their output, share one message saying that the
  // codec is already there. Any other failure reports its exit status and output.
  process::Outcome newer{.exitCode = 1, .output = "HRESULT: 0x80073D06, package already installed"};
  process::Outcome deployment{.exitCode = 1, .output = "DeploymentError"};
  process::Outcome other{.exitCode = 1, .output = "boom"};
  EXPECT_TRUE(appxInstallOutcome(ok));
  EXPECT_EQ(appxInstallOutcome(newer).error().message(), "HEVC高清解码器已安装或已安装更新版本，无需重复安装");
  EXPECT_EQ(appxInstallOutcome(deployment).error().message(), "HEVC高清解码器已安装或已安装更新版本，无需重复安装");
  EXPECT_EQ(appxInstallOutcome(other).error().message(), "安装失败: exit status 1, 输出: boom");
  // Surrounding whitespace and the Windows line end are ignored, but the rest has to be exactly
  // True; containing the word is not enough.
  EXPECT_TRUE(isTrueOutput(" True\r\n"));
  EXPECT_FALSE(isTrueOutput("False\r\n"));
  EXPECT_FALSE(isTrueOutput("True False"));
}

}  // namespace
}  // namespace mireval::desktop::windows
