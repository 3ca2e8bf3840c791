/*
 * Starts an external tool with posix_spawnp, collects what it prints and reports how it ended. run
 * prepares pipes, file actions and attributes, spawns the child, closes its own write ends, drains
 * the pipes until end of file and only then reaps the child. A cancelled context reaches the child
 * through Killer, whose mutex orders the kill against the reaping. The small RAII owners release
 * descriptors and spawn objects on the early returns too.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/process.hpp"

extern char** environ;

namespace mireval::process {
namespace {

// Sole owner of a descriptor, with -1 meaning none. Declaring the move operations removes the
// copies, so two owners can't close the same number.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_{fd} {}
  Fd(Fd&& o) noexcept : fd_{o.release()} {}
  Fd& operator=(Fd&& o) noexcept {
    // release empties the source first, then reset closes the descriptor held here before taking
    // over the new one.
    if (this != &o) reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_{-1};
};

struct Pipe {
  Fd read, write;
  static Result<Pipe> open() {
    int fds[2];
    // Close-on-exec keeps the pipe ends out of the tool. The copies that dup2 makes as descriptors
    // 1 and 2 don't carry the flag, so they are what survives the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(errors::format("pipe: {}", std::strerror(errno)));
    return Pipe{Fd{fds[0]}, Fd{fds[1]}};
  }
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&a_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&a_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &a_; }

 private:
  posix_spawn_file_actions_t a_;
};

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&a_); }
  ~SpawnAttr() { posix_spawnattr_destroy(&a_); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  posix_spawnattr_t* get() { return &a_; }

 private:
  posix_spawnattr_t a_;
};

// Kills the child's process group at most until it has been reaped, so a late cancel can never hit a
// recycled pid.
class Killer {
 public:
  explicit Killer(pid_t pid) : pid_{pid} {}
  // Signals the group and then the child itself, so the child is hit even if no such group is
  // found. A call after markReaped does nothing and leaves killed_ false: a cancel that comes too
  // late doesn't turn a normal exit into a kill.
  void kill() {
    std::lock_guard lock{m_};
    if (reaped_) return;
    killed_ = true;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }
  void markReaped() {
    std::lock_guard lock{m_};
    reaped_ = true;
  }
  bool killed() {
    std::lock_guard lock{m_};
    return killed_;
  }

 private:
  std::mutex m_;
  pid_t pid_;
  bool reaped_{false};
  bool killed_{false};
};

// Reads both pipes from one loop, because a tool blocked on a full error pipe would never finish
// its output if the pipes were read in turn. A sink takes at most 16384 bytes per round, so 40000
// bytes need at least three reads. The loop ends when both entries are -1.
void drain(std::array<pollfd, 2>& fds, std::array<std::string*, 2> sinks) {
  char buf[16384];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int n = ::poll(fds.data(), fds.size(), -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      // Other events than POLLIN also lead to the read: after a hang-up it first returns the bytes
      // still buffered and then 0, which marks the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // poll skips negative descriptors, so this retires the entry without closing it; the Fd in
        // run still owns the descriptor. EINTR and EAGAIN keep the entry for another round.
        fds[i].fd = -1;
      }
    }
  }
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

Result<Outcome> run(const Options& options) {
  if (options.argv.empty()) return fail(errors::make("exec: no command"));
  if (options.context) {
    if (auto e = options.context->err()) return fail(*e);
  }

  auto out = Pipe::open();
  if (!out) return fail(out.error());
  auto err = Pipe::open();
  if (!err) return fail(err.error());

  SpawnActions actions;
  // Standard input is empty, so a tool that reads it sees end of file instead of waiting on this
  // program's input.
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  switch (options.capture) {
    case Capture::Combined:
      // Both streams share one pipe here, so their bytes arrive in the order the tool wrote them
      // and all land in Outcome::output.
      posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), 1);
      posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), 2);
      break;
    case Capture::Separate:
      posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), 1);
      posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), 2);
      break;
    case Capture::Discard:
      posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
      break;
  }
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), options.workingDirectory.c_str());
  }

  SpawnAttr attr;
  // Its own process group, so a kill reaches whatever the tool itself started.
  posix_spawnattr_setpgroup(attr.get(), 0);
  // Ignored signals and the signal mask are inherited across exec. The tool gets default handling
  // for these three and an empty mask, whatever this process has set up for itself.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(attr.get(), &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attr.get(), &none);
  // The values set above take effect only when their flags are given here.
  posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  // The pointers borrow the strings in options.argv, which must stay unchanged until the spawn
  // returns. The list ends with the null pointer exec expects.
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], actions.get(), attr.get(), argv.data(), environ);
  // posix_spawnp returns the error number itself, so the text comes from rc and not from errno.
  if (rc != 0) {
    return fail(errors::format("exec: \"{}\": {}", options.argv[0], std::strerror(rc)));
  }
  // The parent's write ends must go before draining: while one is open, the read side never sees
  // end of file and drain would wait forever.
  out->write.reset();
  err->write.reset();

  Killer killer{pid};
  // Declared after killer and therefore destroyed before it, since the callback holds a reference
  // to killer.
  Context::Registration abort;
  if (options.context) abort = options.context->onAbort([&killer] { killer.kill(); });

  Outcome outcome;
  std::array<pollfd, 2> fds{pollfd{out->read.get(), POLLIN, 0}, pollfd{err->read.get(), POLLIN, 0}};
  // Without separate capture nothing writes to the error pipe, so its entry starts retired. With
  // Discard the output pipe has no writer left either and drain finishes at end of file with no
  // data.
  if (options.capture != Capture::Separate) fds[1].fd = -1;
  drain(fds, {&outcome.output, &outcome.errorOutput});

  // Reaping comes after draining: a tool blocked on a full pipe wouldn't exit while nobody reads.
  int status = waitFor(pid);
  killer.markReaped();
  abort.reset();
  // The group may still hold grandchildren that closed their output; they die with the tool.
  if (killer.killed()) ::kill(-pid, SIGKILL);

  outcome.killedByUs = killer.killed();
  // A tool calling exit(3) gives exitCode 3, while one ended by SIGKILL gives signal 9 and leaves
  // exitCode at its initial value.
  if (WIFEXITED(status)) {
    outcome.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  // posix_spawnp reports a missing program through the child on some libcs: exit 127 and no output.
  return outcome;
}

// Symbolic links are followed, and a directory at localPath doesn't count. The fallback is the
// bare name, which posix_spawnp looks up in PATH when it has no slash.
std::string locateTool(const std::string& localPath, const std::string& name) {
  struct stat st{};
  if (::stat(localPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return localPath;
  return name;
}

}  // namespace mireval::process
