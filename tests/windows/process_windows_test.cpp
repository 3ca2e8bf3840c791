// Child processes on Windows: arguments through CreateProcessW's quoting, captured streams, the job
// that takes a tool's own children down with it (on a time limit, a cancel, and Mireval's own end),
// bounded output, and paths with spaces and Chinese characters.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.hpp"
#include "base/process.hpp"
#include "base/utf8_path.hpp"
#include "base/wide_text.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace mireval::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string utf8(const fs::path& p) {
  return utf8_path::textOf(p);
}

// The helper program is built beside this test.
std::string childProgram() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return utf8(fs::path{self}.parent_path() / "win_child.exe");
}

const std::string kChild = childProgram();

// The process id a `write-pid` child left in `file`, once it is there.
std::optional<DWORD> pidIn(const std::string& file) {
  std::optional<DWORD> pid;
  test::eventually([&] {
    auto text = file_io::readAll(file);
    if (text && !text->empty()) pid = static_cast<DWORD>(std::stoul(*text));
    return pid.has_value();
  });
  return pid;
}

// Whether the process has ended (or never existed) within `limit`.
bool endsWithin(DWORD pid, std::chrono::milliseconds limit) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return true;
  bool ended = WaitForSingleObject(h, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
}

void killIfRunning(DWORD pid) {
  if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
    TerminateProcess(h, 1);
    CloseHandle(h);
  }
}

TEST(ProcessWindowsTest, ArgumentsReachTheChildExactly) {
  // CommandLineToArgvW reverses the quoting: blanks, quotes, backslashes before quotes and at the end,
  // empty arguments, and text outside the ANSI code page.
  const std::vector<std::string> args{
      "plain",     "with space",          "",   "quote\"inside", "trailing\\", "a\\\\\"b", "C:\\影片 目录\\第一集.mp4",
      "tab\there", "\\\\server\\share\\", "-i", "%PATH%"};
  std::vector<std::string> argv{kChild, "print-args"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = run({.argv = argv, .capture = Capture::Separate});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(r->succeeded()) << failure(*r).message();
  std::string expected;
  for (const auto& a : args) expected += a + "\n";
  EXPECT_EQ(r->output, expected);
}

TEST(ProcessWindowsTest, StreamsAreCapturedTogetherOrApart) {
  auto apart = run({.argv = {kChild, "both"}, .capture = Capture::Separate});
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->exitCode, 3);
  EXPECT_EQ(apart->output, "out\n");
  EXPECT_EQ(apart->errorOutput, "err\n");
  EXPECT_EQ(failure(*apart).message(), "exit status 3");

  auto together = run({.argv = {kChild, "both"}, .capture = Capture::Combined});
  ASSERT_TRUE(together);
  EXPECT_EQ(together->output, "out\nerr\n");

  auto discarded = run({.argv = {kChild, "both"}, .capture = Capture::Discard});
  ASSERT_TRUE(discarded);
  EXPECT_EQ(discarded->exitCode, 3);
  EXPECT_EQ(discarded->output, "");
}

TEST(ProcessWindowsTest, ProgramInAFolderWithSpacesAndChineseRuns) {
  test::TempDir dir;
  fs::path folder = dir.path() / fs::path{L"带 空格 的目录"};
  fs::create_directories(folder);
  fs::path copy = folder / fs::path{L"子 进程.exe"};
  fs::copy_file(fs::path{wide_text::widen(kChild)}, copy);
  auto r = run({.argv = {utf8(copy), "print-args", utf8(folder / fs::path{L"输出 文件.mp4"})},
                .workingDirectory = utf8(folder)});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->output, utf8(folder / fs::path{L"输出 文件.mp4"}) + "\n");
}

TEST(ProcessWindowsTest, MissingProgramFailsToStart) {
  auto r = run({.argv = {"C:\\no\\such\\mireval-tool.exe"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("mireval-tool.exe"), std::string::npos);
}

TEST(ProcessWindowsTest, TimeLimitKillsTheToolAndItsOwnChildren) {
  test::TempDir dir;
  auto pidFile = utf8(dir / "grandchild.pid");
  auto started = std::chrono::steady_clock::now();
  auto r = run({.argv = {kChild, "spawn", pidFile}, .timeLimit = 3s});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(r->timedOut);
  EXPECT_FALSE(r->succeeded());
  EXPECT_EQ(failure(*r).message(), "signal: killed");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  auto grandchild = pidIn(pidFile);
  ASSERT_TRUE(grandchild);
  EXPECT_TRUE(endsWithin(*grandchild, 5s));
  killIfRunning(*grandchild);
}

TEST(ProcessWindowsTest, CancelKillsTheToolAndItsOwnChildrenAtOnce) {
  test::TempDir dir;
  auto pidFile = utf8(dir / "grandchild.pid");
  auto ctx = Context::create();
  std::thread canceller{[&] {
    pidIn(pidFile);
    ctx->cancel();
  }};
  auto r = run({.argv = {kChild, "spawn", pidFile}, .context = ctx});
  canceller.join();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(r->killedByUs);
  EXPECT_EQ(failure(*r).message(), "context canceled");
  auto grandchild = pidIn(pidFile);
  ASSERT_TRUE(grandchild);
  EXPECT_TRUE(endsWithin(*grandchild, 5s));
  killIfRunning(*grandchild);
}

// The tool has exited, but a helper of its own still holds its output pipe: what the tool wrote is
// returned without waiting for the helper (a minute) to end.
TEST(ProcessWindowsTest, AToolThatExitedIsDoneThoughAHelperHoldsItsPipe) {
  test::TempDir dir;
  for (bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "Child" : "run");
    auto pidFile = utf8(dir / (streamed ? "streamed.pid" : "run.pid"));
    auto started = std::chrono::steady_clock::now();
    Outcome outcome;
    if (streamed) {
      auto child = Child::start({.argv = {kChild, "leave-pipe", pidFile}});
      ASSERT_TRUE(child) << child.error().message();
      EXPECT_EQ(child->readLine(20s), "out");
      outcome = child->wait();
    } else {
      auto r = run({.argv = {kChild, "leave-pipe", pidFile}});
      ASSERT_TRUE(r) << r.error().message();
      outcome = *r;
      EXPECT_EQ(outcome.output, "out\n");
    }
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    auto helper = pidIn(pidFile);
    ASSERT_TRUE(helper);
    killIfRunning(*helper);
  }
}

TEST(ProcessWindowsTest, OutputKeepsItsLastBytesWithinTheLimit) {
  auto r = run({.argv = {kChild, "spew", "300000"}, .outputLimit = 1000});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->succeeded());
  EXPECT_TRUE(r->outputTruncated);
  EXPECT_EQ(r->output.size(), 1000u);
  EXPECT_TRUE(r->output.ends_with("aaa\nlast words\n"));
}

// The stand-in for Mireval runs outside any job of ours and is killed outright; the job it made for
// its child is closed by the system, which kills the child.
TEST(ProcessWindowsTest, ChildDiesWhenMirevalIsKilled) {
  test::TempDir dir;
  auto pidFile = utf8(dir / "child.pid");
  std::wstring line = L"\"" + wide_text::widen(kChild) + L"\" hold \"" + wide_text::widen(pidFile) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &holder));
  CloseHandle(holder.hThread);
  auto child = pidIn(pidFile);
  TerminateProcess(holder.hProcess, 9);
  CloseHandle(holder.hProcess);
  ASSERT_TRUE(child);
  EXPECT_TRUE(endsWithin(*child, 10s));
  killIfRunning(*child);
}

TEST(ProcessWindowsTest, LongLivedChildIsStoppedWithItsChildren) {
  test::TempDir dir;
  auto pidFile = utf8(dir / "grandchild.pid");
  auto child = Child::start({.argv = {kChild, "spawn", pidFile}});
  ASSERT_TRUE(child) << child.error().message();
  auto grandchild = pidIn(pidFile);
  ASSERT_TRUE(grandchild);
  child->stop(1s);
  EXPECT_TRUE(endsWithin(*grandchild, 5s));
  killIfRunning(*grandchild);
}

}  // namespace
}  // namespace mireval::process
