/*
 * Starts the built binary through process::run and judges it from outside, by its output, exit
 * code, log file and the directory it leaves.
 */
#include <gtest/gtest.h>

#include "base/process.hpp"
#include "support/temp_dir.hpp"

namespace mireval::app {

TEST(HeadlessRunTest, RunsUntilSignalledAndExitsCleanly) {
  test::TempDir dir;
  // The shell waits for the start-up line, then sends SIGTERM and reports the exit status.
  const char* script =
      R"(cd "$1" && HOME="$1" MIREVAL_API_URL=http://127.0.0.1:9 MIREVAL_WS_URL=ws://127.0.0.1:9/ws "$0" --headless > run.log 2>&1 & pid=$!
for i in $(seq 1 100); do grep -q 'running until' "$1/run.log" 2>/dev/null && break; sleep 0.05; done
kill -0 $pid && echo alive
kill -TERM $pid; wait $pid; echo "exit=$?")";
  // After `sh -c script` the next argument becomes $0, here the binary, and the one after it $1,
  // the temporary directory, so neither path needs quoting into the script text.
  auto r = process::run({.argv = {"sh", "-c", script, MIREVAL_BINARY, dir.path().string()}});
  ASSERT_TRUE(r);
  // A process killed by SIGTERM would be reported as 143 (128 + 15), so 0 shows that the signal
  // led to a normal exit.
  EXPECT_EQ(r->output, "alive\nexit=0\n");
  auto log = test::readFile(dir / "run.log");
  EXPECT_NE(log.find("headless: stopping on signal 15"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "zv"));
}

TEST(HeadlessRunTest, VersionFlagPrintsTheVersion) {
  auto r = process::run({.argv = {MIREVAL_BINARY, "--version"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->output, "2.2.2\n");
  EXPECT_EQ(r->exitCode, 0);
}

}  // namespace mireval::app
