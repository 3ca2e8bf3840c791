// Running an Ffmpeg record. The tool is started from the argument list (never a shell) with stdout and
// stderr captured together; on success the capture is dropped, on failure it is written to the log as
// one entry and the run's error is returned. Both calls block the calling thread until the tool has
// ended and been reaped; they keep no state and may run on any number of threads at once.
#pragma once

#include "base/context.hpp"
#include "base/result.hpp"
#include "media/ffmpeg_command.hpp"

namespace mireval::media {

// Fails with the start error (the tool is missing: its text names the program) or "exit status N" for a
// non-zero exit.
Status Run(const Ffmpeg& command);

// As Run, bound to `context`: a context that is already cancelled fails at once without starting the
// tool; cancelling it while the tool runs kills the tool's process group at once (no request to
// finish). Both cases fail with "context canceled" (errors::isCanceled holds). A null context is Run.
Status RunWithContext(const Ffmpeg& command, const ContextPtr& context);

// As RunWithContext for an argument list the record cannot express (several outputs); `argv` starts
// with the program.
Status RunArgumentsWithContext(std::vector<std::string> argv, const ContextPtr& context);

}  // namespace mireval::media
