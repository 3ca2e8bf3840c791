/*
 * Exercises process::run with real child programs: argument passing, output capture, standard
 * input, start failures and cancelling. A program that ran yields a result even if it exited with
 * an error or was killed, whereas one that did not start yields an error. Small shell scripts act
 * as children, and files in a temporary directory carry pids and markers back to the test.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/process.hpp"
#include "support/temp_dir.hpp"

namespace mireval::process {
namespace {

// Signal 0 only probes the pid. If it still exists, the third field of its stat line decides, with
// "Z" for a zombie.
bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  // Still listed: a zombie waiting for a reaper counts as gone, it runs nothing.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidField, comm, state;
  stat >> pidField >> comm >> state;
  return state == "Z";
}

}  // namespace

TEST(ProcessTest, PassesArgumentsThroughUnchanged) {
  const std::vector<std::string> cases = {
      "plain", "with blanks  inside", "it's \"quoted\"", "$HOME `id` $(id) ; | & >x", "中文 字幕.mp4", "", "-",
  };
  // printf repeats its format for each further argument, so every case prints one bracketed line.
  // An empty argument shows up as "[]" instead of vanishing, and a shell in between would alter
  // the quotes, variables and operators.
  std::vector<std::string> argv{"printf", "[%s]\n"};
  argv.insert(argv.end(), cases.begin(), cases.end());
  auto r = run({.argv = argv});
  ASSERT_TRUE(r) << r.error().message();
  std::string expected;
  for (const auto& c : cases) expected += "[" + c + "]\n";
  EXPECT_EQ(r->output, expected);
  EXPECT_TRUE(r->succeeded());
}

TEST(ProcessTest, CapturesCombinedOrSeparateOutput) {
  std::vector<std::string> argv{"sh", "-c", "echo out; echo err >&2; exit 3"};
  auto combined = run({.argv = argv, .capture = Capture::Combined});
  ASSERT_TRUE(combined);
  EXPECT_EQ(combined->exitCode, 3);
  EXPECT_FALSE(combined->succeeded());
  // Only presence is checked, so the test does not depend on the order in which the two streams
  // arrive.
  EXPECT_NE(combined->output.find("out"), std::string::npos);
  EXPECT_NE(combined->output.find("err"), std::string::npos);

  auto separate = run({.argv = argv, .capture = Capture::Separate});
  ASSERT_TRUE(separate);
  EXPECT_EQ(separate->output, "out\n");
  EXPECT_EQ(separate->errorOutput, "err\n");
}

TEST(ProcessTest, ChildReadsNothingFromStdin) {
  // Without arguments cat copies its input until end of file, so an empty result means it met that
  // end at once; an inherited terminal would block it.
  auto r = run({.argv = {"cat"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->output, "");
  EXPECT_EQ(r->exitCode, 0);
}

TEST(ProcessTest, MissingProgramFailsToStart) {
  auto r = run({.argv = {"mireval-no-such-program-xyz"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("mireval-no-such-program-xyz"), std::string::npos);
}

TEST(ProcessTest, CancelKillsChildAndItsChildrenAtOnce) {
  test::TempDir dir;
  auto pidFile = (dir / "grandchild.pid").string();
  auto ctx = Context::create();
  std::thread canceller([&] {
    // Cancel once the grandchild has announced itself.
    for (int i = 0; i < 500 && !std::filesystem::exists(pidFile); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The shell creates the file before it writes the pid; this pause lets the number arrive.
    // After 5 s without a file the loop gives up and the cancel still follows, so run is not left
    // waiting for the 30 s sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ctx->cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = run({.argv = {"sh", "-c", "sleep 30 & echo $! > \"$0\"; wait", pidFile}, .context = ctx});
  canceller.join();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->killedByUs);
  EXPECT_FALSE(r->succeeded());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  pid_t grandchild = std::stoi(test::readFile(pidFile));
  // Once the shell is dead the grandchild is no child of this process and cannot be waited for
  // here, so its end is polled for up to 100 ms.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (!processGone(grandchild) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(processGone(grandchild));
}

TEST(ProcessTest, CancelledContextNeverStartsTheChild) {
  test::TempDir dir;
  auto marker = dir / "started";
  auto ctx = Context::create();
  ctx->cancel();
  // Cancelled beforehand, run returns an error and no result, unlike a cancel during the run,
  // which gives a result with killedByUs set.
  auto r = run({.argv = {"touch", marker.string()}, .context = ctx});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "context canceled");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProcessTest, LocateToolPrefersTheLocalFile) {
  // The tool path is relative, so it depends on the working directory. Nothing is there at first
  // and the bare name is returned for a PATH search; an empty file is then enough to be preferred.
  test::WorkDir wd;
  EXPECT_EQ(locateTool("./ffmpeg/bin/ffmpeg", "ffmpeg"), "ffmpeg");
  test::writeFile(wd / "ffmpeg/bin/ffmpeg", "");
  EXPECT_EQ(locateTool("./ffmpeg/bin/ffmpeg", "ffmpeg"), "./ffmpeg/bin/ffmpeg");
}

}  // namespace mireval::process
