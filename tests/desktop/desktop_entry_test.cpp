/*
 * Compares generated launcher text with the exact form expected for a Linux desktop entry: first
 * the quoting of one Exec argument, then the lines of a whole entry.
 */
#include <gtest/gtest.h>

#include "desktop/desktop_entry.hpp"

namespace mireval::desktop {
namespace {

TEST(DesktopEntryTest, ExecArgumentsKeepEveryCharacterLiteral) {
  // Escaping happens twice: $ becomes \$ inside the quotes, then the backslash is doubled to \\$.
  // One backslash therefore ends as four, and % becomes %%.
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/mireval/mireval", R"("/opt/mireval/mireval")"},
      {"/home/a b/剪辑/mireval", R"("/home/a b/剪辑/mireval")"},
      {"/x/$HOME/`id`/\"q\"/100%/m", R"("/x/\\$HOME/\\`id\\`/\\"q\\"/100%%/m")"},
      {"/x\\y", R"("/x\\\\y")"},
  };
  for (const auto& [argument, exec] : cases) EXPECT_EQ(execArgument(argument), exec) << argument;
}

TEST(DesktopEntryTest, LauncherStartsTheProgramInItsFolder) {
  std::string entry = desktopEntry("Mireval", "/opt/m x/mireval", "/opt/m x");
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  EXPECT_NE(entry.find("\nName=Mireval\n"), std::string::npos);
  EXPECT_NE(entry.find("\nExec=\"/opt/m x/mireval\"\n"), std::string::npos);
  EXPECT_NE(entry.find("\nPath=/opt/m x\n"), std::string::npos);
}

}  // namespace
}  // namespace mireval::desktop
