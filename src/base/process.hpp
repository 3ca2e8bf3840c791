// Child processes: started from an argument vector (never through a shell), stdin closed, output
// captured, optionally bound to a cancellation context that kills the child (and its process group) at
// once. Every child is reaped before run() returns, so none outlives the call.
#pragma once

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
  ContextPtr context;             // optional; a cancelled context never starts the child
  std::string workingDirectory;   // optional; empty keeps the caller's
};

struct Outcome {
  int exitCode{-1};        // the child's exit status; -1 when it ended by a signal
  int signal{0};           // the terminating signal, 0 when it exited
  bool killedByUs{false};  // the context was cancelled and the child was killed for it
  std::string output;
  std::string errorOutput;

  bool succeeded() const { return exitCode == 0 && !killedByUs; }
};

// Runs the child to its end. Fails only when it could not be started or the context was already
// cancelled (then with the context's error); a non-zero exit is reported in the Outcome, not as a failure.
// Thread-safe; blocks the calling thread.
Result<Outcome> run(const Options& options);

// Where a tool is found: `localPath` relative to the working directory when that file exists, else the
// bare `name` (resolved on PATH when run).
std::string locateTool(const std::string& localPath, const std::string& name);

}  // namespace mireval::process
