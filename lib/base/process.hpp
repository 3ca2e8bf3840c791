// Child processes: started from an argument vector (never through a shell), stdin closed, output
// captured, optionally bound to a cancellation context that kills the child (and its process group) at
// once. Every child is reaped before run() returns, so none outlives the call. Children of run() and
// Child also die with Mireval itself, even when it is killed outright (Linux: parent-death signal set
// from a spawning thread that lives as long as the process; Windows: a job object killed on close).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"

namespace mireval::process {

enum class Capture {
  Combined,  // stdout and stderr interleaved into `output`
  Separate,  // stdout into `output`, stderr into `errorOutput`
  Discard,
};

struct Options {
  std::vector<std::string> argv;  // argv[0] is the program: a path, or a name looked up on PATH
  Capture capture{Capture::Combined};
  ContextPtr context;            // optional; a cancelled context never starts the child
  std::string workingDirectory;  // optional; empty keeps the caller's
  // Zero: no limit. Past it the child and its group are killed and the Outcome says `timedOut`.
  std::chrono::milliseconds timeLimit{0};
  // Bytes kept per captured stream; past it the oldest bytes go (a tool's last words say why it failed).
  std::size_t outputLimit{kDefaultOutputLimit};

  static constexpr std::size_t kDefaultOutputLimit = 8u << 20;
};

struct Outcome {
  int exitCode{-1};        // the child's exit status; -1 when it ended by a signal
  int signal{0};           // the terminating signal, 0 when it exited
  bool killedByUs{false};  // the context was cancelled and the child was killed for it
  bool timedOut{false};    // the time limit ran out and the child was killed for it
  bool outputTruncated{false};
  std::string output;
  std::string errorOutput;

  bool succeeded() const { return exitCode == 0 && !killedByUs && !timedOut; }
};

// Why an outcome that did not succeed failed, in the words of the Go runtime the cloud side logs:
// "context canceled" when killed for a cancel, "signal: killed" for a time limit, "signal: <name>"
// for another signal, "exit status N" otherwise.
Error failure(const Outcome& outcome);

// Runs the child to its end. Fails only when it could not be started or the context was already
// cancelled (then with the context's error); a non-zero exit is reported in the Outcome, not as a failure.
// Thread-safe; blocks the calling thread.
Result<Outcome> run(const Options& options);

// A long-lived child (a server, a helper) that runs until it is stopped or its owner goes: the
// destructor kills it and its group and reaps it. `context` applies as in run(), `timeLimit` does not
// (it has none). `Capture::Combined` makes standard output and error readable through readLine(),
// `Separate` standard output only (error goes to the null device), `Discard` neither. Output is read all
// the time, so a chatty child never blocks; unread lines beyond `outputLimit` bytes are dropped oldest
// first. Move-only; one thread at a time.
class Child {
 public:
  static Result<Child> start(const Options& options);
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  long pid() const;
  // The next line of standard output without its newline; nothing at its end or when `limit` passes.
  std::optional<std::string> readLine(std::chrono::milliseconds limit);
  // Asks it to end (SIGTERM; on Windows it is terminated), kills the group after `grace`, and reaps it.
  Outcome stop(std::chrono::milliseconds grace);
  // Waits for it to end by itself.
  Outcome wait();

  struct State;

 private:
  explicit Child(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Starts a program that must outlive Mireval (the updater, a file opener): its own session, no
// parent-death signal, stdin and output on the null device, reaped in the background.
Status startDetached(const std::vector<std::string>& argv, const std::string& workingDirectory = {});

// Where a tool is found: `localPath` relative to the working directory when that file exists, else the
// bare `name` (resolved on PATH when run).
std::string locateTool(const std::string& localPath, const std::string& name);

}  // namespace mireval::process
