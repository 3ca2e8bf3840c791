// POSIX branch of base/process. Children are forked on one spawning thread that lives as long as the
// process: the parent-death signal follows the thread that forked, not the process, so a child forked
// on a short-lived worker would be killed when that worker ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <queue>
#include <thread>
#include <utility>

#include "base/process.hpp"

// Handed to execve() in the child, so a variable set with os::setEnvironment() reaches the
// children started after it.
extern char** environ;

namespace mireval::process {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of a descriptor, closed on destruction; -1 means none. Moving leaves -1 behind, so no
// descriptor is closed twice.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_{fd} {}
  Fd(Fd&& o) noexcept : fd_{o.release()} {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Gives up ownership without closing; the caller must close the descriptor.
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
    // Close-on-exec from the start, with no gap in which another thread's fork could leak an end
    // into an unrelated child. The dup2() copies made in execChild() do not carry the flag, so the
    // child's own streams survive the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(errors::format("pipe: {}", std::strerror(errno)));
    return Pipe{Fd{fds[0]}, Fd{fds[1]}};
  }
};

// Runs jobs one at a time on a thread that is never joined, so it outlives every child it forks.
class SpawnThread {
 public:
  static SpawnThread& instance() {
    static auto* thread = new SpawnThread;  // never destroyed: static destructors may still spawn
    return *thread;
  }

  // Blocks until the job has run and hands back its result or rethrows its exception. A job must
  // not use call() itself: the one thread would wait for itself forever.
  template <typename F>
  auto call(F job) -> decltype(job()) {
    std::packaged_task<decltype(job())()> task{std::move(job)};
    auto result = task.get_future();
    {
      std::lock_guard lock{mutex_};
      // std::function needs a copyable callable and packaged_task is move-only, so the queue holds
      // a reference to the local task. That works because this call waits for the result below.
      jobs_.push([&task] { task(); });
    }
    wake_.notify_one();
    return result.get();
  }

 private:
  SpawnThread() {
    std::thread{[this] { loop(); }}.detach();
  }
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock{mutex_};
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop();
      }
      // Run without the lock, so other callers can queue jobs meanwhile.
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::queue<std::function<void()>> jobs_;
};

// Everything the forked child needs, prepared before the fork: after it only async-signal-safe calls.
struct SpawnPlan {
  std::vector<std::string> candidates;  // full paths to try in order
  // Ends with a null pointer, as execve() requires; the entries point into the caller's Options,
  // as does `workingDirectory`.
  std::vector<char*> argv;
  const char* workingDirectory{nullptr};
  int stdoutFd{-1};  // -1: the null device
  int stderrFd{-1};
  bool boundToParent{true};  // dies with us; otherwise a session of its own
};

// A name with a slash is taken as a path and not searched for. Otherwise there is one candidate
// per PATH entry, an empty entry meaning the current directory: with PATH "/a::/b", "x" gives
// "/a/x", "./x", "/b/x". Done before the fork because it allocates.
std::vector<std::string> candidatesFor(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> out;
  // `<=` keeps the empty entry after a trailing colon: for "/a:" the second round starts at 3, the
  // length, and yields ".".
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string dir{dirs.substr(start, end - start)};
    out.push_back((dir.empty() ? std::string{"."} : dir) + "/" + program);
    start = end + 1;
  }
  return out;
}

// Runs in the forked child and never returns: either an exec replaces it, or it writes the errno
// to `errorFd` and exits. It must not allocate or take locks, since another thread may have held
// one at the fork.
[[noreturn]] void execChild(const SpawnPlan& plan, pid_t parent, int errorFd) {
  if (plan.boundToParent) {
    ::setpgid(0, 0);  // its own group, so a kill reaches whatever the tool itself started
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent died before the signal was armed
  } else {
    ::setsid();
  }
  // Ignored signals stay ignored across an exec, so a tool would otherwise inherit our choice.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM}) ::signal(sig, SIG_DFL);
  // The signal mask also survives an exec; a blocked SIGTERM would make the child deaf to stop().
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDIN_FILENO);
  ::dup2(plan.stdoutFd >= 0 ? plan.stdoutFd : null, STDOUT_FILENO);
  ::dup2(plan.stderrFd >= 0 ? plan.stderrFd : null, STDERR_FILENO);
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // descriptors the process opened without O_CLOEXEC
  int error = 0;
  // Comes before the exec, so a relative program path is resolved against the new working
  // directory.
  if (plan.workingDirectory && ::chdir(plan.workingDirectory) != 0) {
    error = errno;
  } else {
    // The answer when no candidate is found. An EACCES replaces it and is kept: a file we may not
    // run followed by missing ones reports "permission denied", not "not found".
    error = ENOENT;
    for (const auto& path : plan.candidates) {
      ::execve(path.c_str(), plan.argv.data(), environ);
      // Like a shell: keep looking past entries that are missing or not ours to run.
      if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
        error = errno;
        break;
      }
      if (errno == EACCES) error = EACCES;
    }
  }
  // Reached only when nothing was executed. `errorFd` is still open here because close_range()
  // only marked it for closing on exec.
  [[maybe_unused]] auto written = ::write(errorFd, &error, sizeof error);
  ::_exit(127);
}

// Returns once the child either runs the program or has failed to, so a missing tool is an error
// of the start and not an exit status. Must run on the spawn thread, as spawn() arranges.
Result<pid_t> forkExec(SpawnPlan plan, const std::string& program) {
  auto report = Pipe::open();
  if (!report) return fail(report.error());
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) return fail(errors::format("fork: {}", std::strerror(errno)));
  if (pid == 0) execChild(plan, parent, report->write.get());
  // Our copy of the writing end has to go first, or the read below would never see the pipe end.
  report->write.reset();
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(report->read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return pid;  // the pipe closed on exec: the program runs
  // The child has reported its errno and is exiting; reap it here, as the caller gets no pid to
  // wait for.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (error == ENOENT && program.find('/') == std::string::npos) {
    return fail(errors::format("exec: \"{}\": executable file not found in $PATH", program));
  }
  return fail(errors::format("exec: \"{}\": {}", program, std::strerror(error)));
}

// Prepares everything that allocates, then forks on the spawn thread. A descriptor of -1 stands
// for the null device. `options` need only live until this returns, because the exec has happened
// or failed by then.
Result<pid_t> spawn(const Options& options, int stdoutFd, int stderrFd, bool boundToParent) {
  SpawnPlan plan{.candidates = candidatesFor(options.argv[0]),
                 .workingDirectory = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(),
                 .stdoutFd = stdoutFd,
                 .stderrFd = stderrFd,
                 .boundToParent = boundToParent};
  // execve() takes non-const pointers but does not write through them.
  for (const auto& a : options.argv) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  return SpawnThread::instance().call([&] { return forkExec(std::move(plan), options.argv[0]); });
}

// Kills the child's process group at most until it has been reaped, so a late cancel can never hit a
// recycled pid.
class Killer {
 public:
  explicit Killer(pid_t pid) : pid_{pid} {}
  // Marks the child as killed even if it has exited but is not yet reaped; after markReaped() it
  // does nothing. The lock keeps a cancel from another thread and the reaping side in step.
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

// Appends to a string that keeps only its last `limit` bytes.
struct BoundedSink {
  std::string* text;
  std::size_t limit;
  bool* truncated;
  void append(const char* data, std::size_t n) {
    text->append(data, n);
    // With a limit of 100 the text may grow to 125 bytes before it is cut back to 100, so the
    // bytes are not moved on every read. finish() removes what is left over.
    if (text->size() > limit + limit / 4) {  // trim in steps, not on every read
      text->erase(0, text->size() - limit);
      *truncated = true;
    }
  }
  void finish() {
    if (text->size() <= limit) return;
    text->erase(0, text->size() - limit);
    *truncated = true;
  }
};

// Timeout for poll(): -1 waits without limit, 0 when the deadline has passed. The added
// millisecond makes up for the cut fraction: 0.4 ms left gives 1 instead of 0, which would spin.
int remainingMs(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left + 1);
}

// Through syscall(): this glibc's <sys/pidfd.h> declares pidfd_open without C linkage.
Fd openPidfd(pid_t pid) {
  return Fd{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
}

// Waits for the child's output to end and for the child to exit (without reaping it), killing it when
// the deadline passes. Without a pidfd the exit is seen when the output ends.
void collect(pid_t pid, Killer& killer, std::array<BoundedSink, 2> sinks, std::array<int, 2> pipes,
             std::optional<Clock::time_point> deadline, bool& timedOut) {
  Fd pidfd = openPidfd(pid);
  // poll() skips negative descriptors, so -1 serves both for a stream that is not captured and for
  // one that is finished. The loop ends when all three are -1.
  std::array<pollfd, 3> fds{pollfd{pipes[0], POLLIN, 0}, pollfd{pipes[1], POLLIN, 0}, pollfd{pidfd.get(), POLLIN, 0}};
  char buf[16384];
  while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
    int n = ::poll(fds.data(), fds.size(), remainingMs(deadline));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) {
      timedOut = true;
      killer.kill();
      // Without this every further poll() would time out at once. The loop now goes on until the
      // killed child's pipes and pidfd report their end, keeping output written before the kill.
      deadline.reset();
      continue;
    }
    // The exit alone does not end the loop: output may still be in the pipes, or a grandchild may
    // hold them open.
    if (fds[2].revents != 0) fds[2].fd = -1;
    for (size_t i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up included: POLLHUP can come with data still waiting,
      // and only a read of 0 marks the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i].append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
      }
    }
  }
  for (auto& sink : sinks) sink.finish();
}

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Sets just one of the two fields; the other keeps its default, so a child ended by a signal has
// exit code -1 and an exited one has signal 0.
void fillStatus(Outcome& outcome, int status) {
  if (WIFEXITED(status)) {
    outcome.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
}

}  // namespace

// Spawns, collects output until the pipes and the child end, then reaps. Only collect() knows
// about the time limit; a cancel arrives from outside through `killer`, and both end the same way,
// by a kill that closes the pipes.
Result<Outcome> run(const Options& options) {
  if (options.argv.empty()) return fail(errors::make("exec: no command"));
  if (options.context) {
    if (auto e = options.context->err()) return fail(*e);
  }
  auto out = Pipe::open();
  if (!out) return fail(out.error());
  auto err = Pipe::open();
  if (!err) return fail(err.error());

  const bool discard = options.capture == Capture::Discard;
  int stdoutFd = discard ? -1 : out->write.get();
  int stderrFd = discard ? -1 : options.capture == Capture::Separate ? err->write.get() : out->write.get();
  auto pid = spawn(options, stdoutFd, stderrFd, true);
  if (!pid) return fail(pid.error());
  // The child has its own copies now. While ours stay open, collect() would never see the end of
  // the output.
  out->write.reset();
  err->write.reset();
  // Closing an unused reading end makes its get() return -1, which collect() skips.
  if (discard) out->read.reset();
  if (options.capture != Capture::Separate) err->read.reset();

  Killer killer{*pid};
  Context::Registration abort;
  // The callback refers to `killer`, so `abort` is declared after it and destroyed before it on
  // every way out.
  if (options.context) abort = options.context->onAbort([&killer] { killer.kill(); });

  Outcome outcome;
  std::optional<Clock::time_point> deadline;
  // Counted from the moment the program runs, since spawn() returns only then.
  if (options.timeLimit.count() > 0) deadline = Clock::now() + options.timeLimit;
  bool timedOut = false;
  collect(*pid, killer,
          {BoundedSink{&outcome.output, options.outputLimit, &outcome.outputTruncated},
           BoundedSink{&outcome.errorOutput, options.outputLimit, &outcome.outputTruncated}},
          {out->read.get(), err->read.get()}, deadline, timedOut);

  int status = reap(*pid);
  killer.markReaped();
  abort.reset();
  const bool killed = killer.killed();
  // The group may still hold grandchildren that closed their output; they die with the tool.
  if (killed) ::kill(-*pid, SIGKILL);
  outcome.timedOut = timedOut;
  // A time limit also goes through killer.kill(), so `killed` alone does not tell the causes
  // apart. If both happen, the time limit wins.
  outcome.killedByUs = killed && !timedOut;
  fillStatus(outcome, status);
  return outcome;
}

// Shared by the owner, the reader thread and the cancel callback, which hold its plain address; it
// lives behind a pointer so that moving the Child does not move it. `mutex` guards `buffered` and
// `ended`; `reaped` and `outcome` belong to the owner's thread.
struct Child::State {
  pid_t pid{-1};
  Killer killer;
  Context::Registration abort;
  Fd output;
  std::size_t limit{0};
  std::mutex mutex;
  std::condition_variable arrived;
  std::string buffered;
  bool ended{false};
  std::thread reader;
  bool reaped{false};
  Outcome outcome;

  explicit State(pid_t p) : pid{p}, killer{p} {}

  void readAll() {
    char buf[16384];
    for (;;) {
      // Read outside the lock, so a silent child does not hold up readLine().
      ssize_t got = ::read(output.get(), buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      std::lock_guard lock{mutex};
      if (got <= 0) {
        ended = true;
        arrived.notify_all();
        return;
      }
      buffered.append(buf, static_cast<size_t>(got));
      // Cuts by bytes, not lines, so the first line left may be a remainder. With limit 8,
      // "first\nsecond\n" (13 bytes) loses 5 and leaves "\nsecond\n": the next readLine() gives an
      // empty line.
      if (buffered.size() > limit) buffered.erase(0, buffered.size() - limit);
      arrived.notify_all();
    }
  }

  // Blocks until the child has exited and been reaped; later calls return the stored outcome. The
  // outcome carries no output text, as lines are handed out by readLine() alone.
  Outcome finish() {
    if (reaped) return outcome;
    int status = reap(pid);
    killer.markReaped();
    abort.reset();
    reaped = true;
    // Before the join: a surviving group member could hold the pipe open and keep the reader from
    // ending. Without a kill the join waits until the last holder closes the pipe.
    if (killer.killed()) ::kill(-pid, SIGKILL);
    if (reader.joinable()) reader.join();
    outcome.killedByUs = killer.killed();
    fillStatus(outcome, status);
    return outcome;
  }
};

Child::Child(std::unique_ptr<State> state) : state_{std::move(state)} {}
Child::Child(Child&&) noexcept = default;
// Ends the old child first: dropping its State with the reader still joinable would terminate the
// process.
Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    if (state_ && !state_->reaped) {
      state_->killer.kill();
      state_->finish();
    }
    state_ = std::move(o.state_);
  }
  return *this;
}
// A moved-from Child has no state, and one already stopped or waited for needs nothing more.
Child::~Child() {
  if (!state_ || state_->reaped) return;
  state_->killer.kill();
  state_->finish();
}

Result<Child> Child::start(const Options& options) {
  if (options.argv.empty()) return fail(errors::make("exec: no command"));
  if (options.context) {
    if (auto e = options.context->err()) return fail(*e);
  }
  auto out = Pipe::open();
  if (!out) return fail(out.error());
  const bool discard = options.capture == Capture::Discard;
  int stdoutFd = discard ? -1 : out->write.get();
  // Standard error joins the pipe only for Combined; for Separate and Discard it goes to the null
  // device.
  int stderrFd = options.capture == Capture::Combined ? out->write.get() : -1;
  auto pid = spawn(options, stdoutFd, stderrFd, true);
  if (!pid) return fail(pid.error());
  out->write.reset();

  auto state = std::make_unique<State>(*pid);
  state->limit = options.outputLimit;
  if (options.context) {
    State* s = state.get();
    state->abort = options.context->onAbort([s] { s->killer.kill(); });
  }
  if (discard) {
    // No reader will ever set this, and readLine() would wait out its whole limit.
    state->ended = true;
  } else {
    state->output = std::move(out->read);
    // Started last, when `limit` and `output` are set, because the thread uses them at once.
    state->reader = std::thread{[s = state.get()] { s->readAll(); }};
  }
  return Child{std::move(state)};
}

long Child::pid() const {
  return state_ ? state_->pid : -1;
}

// Waits for a complete line or the end of the output. Lines still buffered can be read after the
// child has ended, even after stop(); text without a closing newline is not returned. Needs a
// Child that was not moved from.
std::optional<std::string> Child::readLine(std::chrono::milliseconds limit) {
  std::unique_lock lock{state_->mutex};
  auto& text = state_->buffered;
  bool ready =
      state_->arrived.wait_for(lock, limit, [&] { return text.find('\n') != std::string::npos || state_->ended; });
  size_t newline = text.find('\n');
  if (!ready || newline == std::string::npos) return std::nullopt;
  std::string line = text.substr(0, newline);
  text.erase(0, newline + 1);
  return line;
}

Outcome Child::stop(std::chrono::milliseconds grace) {
  if (state_->reaped) return state_->outcome;
  ::kill(state_->pid, SIGTERM);
  Fd pidfd = openPidfd(state_->pid);
  pollfd exited{pidfd.get(), POLLIN, 0};
  // A pidfd that turns readable within `grace` means the child obeyed SIGTERM, and `killedByUs`
  // stays false. A timeout, a failed poll or no pidfd leads straight to the kill. A negative
  // `grace` would make poll() wait without limit.
  if (pidfd.get() < 0 || ::poll(&exited, 1, static_cast<int>(grace.count())) <= 0) state_->killer.kill();
  return state_->finish();
}

Outcome Child::wait() {
  return state_->finish();
}

// Success means the program was started; its later exit status is discarded.
Status startDetached(const std::vector<std::string>& argv, const std::string& workingDirectory) {
  if (argv.empty()) return fail(errors::make("exec: no command"));
  Options options{.argv = argv, .capture = Capture::Discard, .workingDirectory = workingDirectory};
  auto pid = spawn(options, -1, -1, false);
  if (!pid) return fail(pid.error());
  // Someone has to wait for the child or it stays a zombie while we run. The thread keeps only the
  // pid, so it needs nothing of this call.
  std::thread{[pid = *pid] { reap(pid); }}.detach();
  return {};
}

std::string locateTool(const std::string& localPath, const std::string& name) {
  struct stat st {};
  // stat() follows symbolic links, so a link to a regular file counts; a directory or a missing
  // path falls back to `name`. Whether the file is executable is not checked and shows only at the
  // start.
  if (::stat(localPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return localPath;
  return name;
}

}  // namespace mireval::process
