// The desktop mode's app window: which browser is chosen and how it is started, and on POSIX a whole
// run with a stand-in browser that loads the page and closes its window.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/executor.hpp"
#include "events/event_bus.hpp"
#include "shell/app_window/app_window_command.hpp"
#include "shell/app_window/app_window_shell.hpp"
#include "support/temp_dir.hpp"

namespace mireval::shell {
namespace {

using app_window::appWindowCommand;
using app_window::browserCandidates;
using app_window::findBrowser;

// The order goes by browser first and folder second: Edge in the user's own folder still comes
// before Chrome in Program Files.
TEST(AppWindowCommandTest, EdgeIsPreferredToChromeInEveryInstallFolder) {
  std::map<std::string, std::string> env{{"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                         {"LOCALAPPDATA", "C:\\Users\\张三\\AppData\\Local"}};
  // A variable the map lacks reads as empty and must add no candidate; the expected list has paths
  // under the two set folders only.
  auto candidates = browserCandidates([&](const char* name) { return env.count(name) ? env[name] : ""; });
  EXPECT_EQ(candidates, (std::vector<std::string>{
                            "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                            "C:\\Users\\张三\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
                            "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
                            "C:\\Users\\张三\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe",
                        }));
  // Both Chrome paths satisfy this check, so the result also shows that the first match in list
  // order wins.
  auto chromeOnly = findBrowser(candidates, [](const std::string& p) { return p.ends_with("chrome.exe"); });
  EXPECT_EQ(chromeOnly, "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe");
  EXPECT_EQ(findBrowser(candidates, [](const std::string&) { return false; }), std::nullopt);
}

TEST(AppWindowCommandTest, WindowHasItsOwnProfileAndTheKeyedAddress) {
  auto argv = appWindowCommand("msedge.exe", "http://127.0.0.1:5000/?key=abc", "C:\\Mireval\\浏览器", {});
  // Stops the test before the indexing below could run past the end. More arguments may follow
  // these four.
  ASSERT_GE(argv.size(), 4u);
  EXPECT_EQ(argv[0], "msedge.exe");
  EXPECT_EQ(argv[1], "--app=http://127.0.0.1:5000/?key=abc");
  EXPECT_EQ(argv[2], "--user-data-dir=C:\\Mireval\\浏览器");
  // The size that results when the last parameter is left empty.
  EXPECT_EQ(argv[3], "--window-size=1024,768");
}

#ifndef _WIN32
// The stand-in browser fetches the page at the address it was given (so the key reaches the server)
// and then ends, as when the user closes the window: run() returns.
TEST(AppWindowShellTest, PageIsServedToTheWindowAndClosingItEndsTheRun) {
  // Declared first and so destroyed last, after the shell and the executor that may still use its
  // paths.
  test::TempDir dir;
  auto browser = dir / "browser";
  auto fetched = dir / "fetched.html";
  // The script strips "--app=" from its first argument, so it depends on the address being
  // argv[1], as the command test above checks. With --fail, curl saves no error page: a refused
  // key shows up as missing content in the comparison below.
  test::writeFile(browser, "#!/bin/sh\nurl=${1#--app=}\ncurl -sS --fail -o \"" + fetched.string() + "\" \"$url\"\n");
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  const PageFile page[] = {{"/index.html", "text/html; charset=utf-8", "<title>窗口</title>"}};
  AppWindowShell shell{{.page = page, .browser = browser.string(), .profileDir = (dir / "profile").string()}};
  Bindings bindings;
  Executor executor{2};
  events::EventBus bus{executor};
  int startups = 0;
  Environment env{.window = {},
                  .hooks = {.onStartup = [&](std::shared_ptr<ShellContext>) { ++startups; }, .onReady = [] {}},
                  .bindings = bindings,
                  .bus = bus,
                  .executor = executor,
                  .pageKey = std::string(64, 'd')};
  auto ran = shell.run(env);
  // Comes before the assertions, since a failed ASSERT leaves the test at once and startups is
  // captured by reference.
  executor.waitIdle();
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_EQ(startups, 1);
  EXPECT_EQ(test::readFile(fetched), "<title>窗口</title>");
  // Neither the test nor the script creates this folder, so it must come from the shell.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "profile"));
}

TEST(AppWindowShellTest, MissingBrowserFailsTheRun) {
  test::TempDir dir;
  // The temporary folder exists but nothing is put at this path, so starting the browser is what
  // fails.
  AppWindowShell shell{{.browser = (dir / "no-browser").string(), .profileDir = (dir / "profile").string()}};
  Bindings bindings;
  Executor executor{1};
  events::EventBus bus{executor};
  Environment env{.window = {},
                  .hooks = {.onStartup = [](auto) {}, .onReady = [] {}},
                  .bindings = bindings,
                  .bus = bus,
                  .executor = executor};
  auto ran = shell.run(env);
  executor.waitIdle();
  ASSERT_FALSE(ran);
  // Only part of the message is compared, the words for "opening the window failed"; the full text
  // is printed on a mismatch.
  EXPECT_NE(ran.error().message().find("打开窗口失败"), std::string::npos) << ran.error().message();
}
#endif

}  // namespace
}  // namespace mireval::shell
