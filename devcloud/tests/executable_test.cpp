// The built program as the demo and the end-to-end tests start it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/crypto.hpp"
#include "http_client.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace mireval::devcloud::test {
namespace {

// The program running with its standard output on a pipe; killed and reaped on destruction.
class RunningProgram {
 public:
  explicit RunningProgram(std::vector<std::string> args) {
    args.insert(args.begin(), DEVCLOUD_EXECUTABLE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~RunningProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // The first line the program prints, waiting up to ten seconds.
  std::string firstLine() {
    std::string line;
    char c = 0;
    pollfd p{.fd = out_, .events = POLLIN};
    while (poll(&p, 1, 10000) > 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Sends the signal and returns the exit status (-1 when it did not exit normally).
  int stop(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_{-1};
  int out_{-1};
};

TEST(ExecutableTest, AnnouncesItsPortServesAndStopsOnSigterm) {
  mireval::test::TempDir dir;
  RunningProgram program({"--port", "0", "--data", (dir.path() / "data").string(), "--account", "demo", "--password",
                          "demo-pass"});
  std::string line = program.firstLine();
  ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
  std::string url = line.substr(std::string("listening on ").size());
  auto answer = httpPost(url + "/user/login",
                         json::Json{{"acc", "demo"}, {"pass", crypto::md5Hex("demo-pass")}}.dump()).json();
  EXPECT_EQ(answer["status"], 2) << answer.dump();
  EXPECT_EQ(program.stop(SIGTERM), 0);
}

TEST(ExecutableTest, RefusesABadCommandLine) {
  RunningProgram program({"--port", "0"});
  EXPECT_EQ(program.firstLine(), "");
  EXPECT_EQ(program.stop(0), 2);  // it has exited already; signal 0 only waits for it
}

}  // namespace
}  // namespace mireval::devcloud::test
