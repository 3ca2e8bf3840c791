// Time limits, bounded output, long-lived children and what happens to children when their parent dies.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>

#include "base/process.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace mireval::process {
namespace {

using namespace std::chrono_literals;

// Signal 0 delivers nothing and only tests whether the pid can be signalled. A zombie still passes
// that test, so the third field of its stat line is read too: "1234 (sleep) Z ..." gives "Z".
// Splitting at blanks relies on a program name without any, as with sh and sleep.
bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidField, comm, state;
  stat >> pidField >> comm >> state;
  return state == "Z";
}

// Retries until a number can be read, because the shell creates the file before it writes the pid.
// The result stays 0 if that does not happen in time, so callers check for a positive pid before
// they use it.
pid_t pidFrom(const std::filesystem::path& file) {
  pid_t pid = 0;
  test::eventually([&] {
    std::ifstream in{file};
    return static_cast<bool>(in >> pid);
  });
  return pid;
}

}  // namespace

TEST(ProcessLimitsTest, TimeLimitKillsTheChildAndItsGroup) {
  for (auto capture : {Capture::Combined, Capture::Separate, Capture::Discard}) {
    auto start = std::chrono::steady_clock::now();
    // The shell has one sleep in the background and one in the foreground. Killing the shell alone
    // would leave both running for 30 s, and they could hold its output open past the 10 s bound
    // below.
    auto r = run({.argv = {"sh", "-c", "sleep 30 & sleep 30; wait"}, .capture = capture, .timeLimit = 200ms});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timedOut);
    // killedByUs stands for a cancelled context, not for an expired limit; this difference selects
    // between "signal: killed" and "context canceled".
    EXPECT_FALSE(r->killedByUs);
    EXPECT_FALSE(r->succeeded());
    EXPECT_EQ(failure(*r).message(), "signal: killed");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  }
}

TEST(ProcessLimitsTest, ChildWithinItsTimeLimitSucceeds) {
  auto r = run({.argv = {"sh", "-c", "echo done"}, .timeLimit = 20s});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->succeeded());
  EXPECT_EQ(r->output, "done\n");
}

TEST(ProcessLimitsTest, OutputKeepsItsLastBytesWithinTheLimit) {
  auto r =
      run({.argv = {"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' a; echo; echo last words"}, .outputLimit = 1000});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->succeeded());
  EXPECT_TRUE(r->outputTruncated);
  // The child writes 300000 + 1 + 11 = 300012 bytes. The last 1000 are kept: 988 times 'a' and the
  // 12 bytes checked below.
  EXPECT_EQ(r->output.size(), 1000u);
  EXPECT_TRUE(r->output.ends_with("\nlast words\n"));
}

TEST(ProcessLimitsTest, FailureTextNamesHowTheChildEnded) {
  struct Case {
    Outcome outcome;
    std::string text;
  };
  // A child ended by a signal has exit code -1 and is described by that signal. killedByUs takes
  // precedence over the signal, timedOut does not change the text.
  const Case cases[] = {
      {{.exitCode = 3}, "exit status 3"},
      {{.exitCode = -1, .signal = SIGKILL}, "signal: killed"},
      {{.exitCode = -1, .signal = SIGSEGV}, "signal: segmentation fault"},
      {{.exitCode = -1, .signal = SIGKILL, .timedOut = true}, "signal: killed"},
      {{.exitCode = -1, .signal = SIGKILL, .killedByUs = true}, "context canceled"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.outcome).message(), c.text);
}

TEST(ProcessLimitsTest, MissingProgramIsNamedWithWhereItWasLookedFor) {
  // A bare name is searched for in PATH, while a name with a slash is taken as a path, so the two
  // failures read differently.
  auto onPath = run({.argv = {"mireval-no-such-tool"}});
  ASSERT_FALSE(onPath);
  EXPECT_EQ(onPath.error().message(), "exec: \"mireval-no-such-tool\": executable file not found in $PATH");
  auto byPath = run({.argv = {"./ffmpeg/bin/mireval-no-such-tool"}});
  ASSERT_FALSE(byPath);
  EXPECT_EQ(byPath.error().message(), "exec: \"./ffmpeg/bin/mireval-no-such-tool\": No such file or directory");
}

TEST(ProcessLimitsTest, LongLivedChildIsReadLineByLineAndStopped) {
  // The trap is set before "ready" is printed, so reading that line first ensures that stop meets
  // the handler. The sleeps are short because the shell runs a trap only after its foreground
  // command has ended.
  auto child = Child::start({.argv = {"sh", "-c", "trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done"}});
  ASSERT_TRUE(child) << child.error().message();
  EXPECT_EQ(child->readLine(20s), "ready");
  auto outcome = child->stop(20s);
  // Status 7 comes from the trap, which shows that stop asks with SIGTERM before it resorts to
  // SIGKILL.
  EXPECT_EQ(outcome.exitCode, 7);
  EXPECT_FALSE(outcome.killedByUs);
}

TEST(ProcessLimitsTest, ChildThatIgnoresTheRequestIsKilledAfterTheGrace) {
  auto child = Child::start({.argv = {"sh", "-c", "trap '' TERM; echo ready; while :; do sleep 0.05; done"}});
  ASSERT_TRUE(child);
  ASSERT_EQ(child->readLine(20s), "ready");
  auto outcome = child->stop(100ms);
  EXPECT_EQ(outcome.signal, SIGKILL);
}

TEST(ProcessLimitsTest, DroppedChildIsKilledAndReaped) {
  test::TempDir dir;
  pid_t pid = 0;
  {
    // `exec` replaces the shell with sleep under the same pid, so the number written to the file
    // is that of the process to be watched.
    auto child = Child::start(
        {.argv = {"sh", "-c", "echo $$ > \"$0\"; exec sleep 60", (dir / "pid").string()}, .capture = Capture::Discard});
    ASSERT_TRUE(child);
    pid = pidFrom(dir / "pid");
    ASSERT_GT(pid, 0);
  }
  // Checked without polling: the destructor has to have ended the child by the time it returns.
  EXPECT_TRUE(processGone(pid));
}

TEST(ProcessLimitsTest, ChildEndsWhenItsContextIsCancelled) {
  auto context = Context::create();
  auto child = Child::start({.argv = {"sleep", "60"}, .context = context});
  ASSERT_TRUE(child);
  context->cancel();
  auto outcome = child->wait();
  EXPECT_TRUE(outcome.killedByUs);
}

// The parent is killed outright, so nothing of ours runs in it any more: only the kernel can end the child.
TEST(ProcessLimitsTest, ChildrenDieWithTheirParentEvenWhenItIsKilled) {
  for (std::string mode : {"run", "child"}) {
    SCOPED_TRACE(mode);
    test::TempDir dir;
    auto parent = Child::start({.argv = {SPAWN_AND_WAIT, mode, (dir / "pid").string()}, .capture = Capture::Discard});
    ASSERT_TRUE(parent) << parent.error().message();
    pid_t grandchild = pidFrom(dir / "pid");
    ASSERT_GT(grandchild, 0);
    ::kill(static_cast<pid_t>(parent->pid()), SIGKILL);
    parent->wait();
    // Waiting for the parent says nothing about the grandchild, whose end comes separately from
    // the kernel, so this one is polled.
    EXPECT_TRUE(test::eventually([&] { return processGone(grandchild); }));
  }
}

TEST(ProcessLimitsTest, DetachedProgramOutlivesItsStarter) {
  test::TempDir dir;
  auto marker = dir / "ran";
  // No handle is kept, and the marker appears 0.1 s after the program starts, so it must go on
  // running by itself. A program that cannot be found is still reported to the caller, as the last
  // line checks.
  ASSERT_TRUE(startDetached({"sh", "-c", "sleep 0.1; touch \"$0\"", marker.string()}));
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(marker); }));
  EXPECT_FALSE(startDetached({"mireval-no-such-tool"}));
}

}  // namespace mireval::process
