// Running an Ffmpeg record while following how far the tool has come: ffmpeg writes its progress
// (key=value lines, a block about twice a second) to a file beside the output, which a watcher thread
// reads. Behaves as RunWithContext otherwise (errors, cancellation, logging) and blocks the calling
// thread until the tool has ended; the progress file is gone when the call returns.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/result.hpp"
#include "media/ffmpeg_command.hpp"

namespace mireval::media {

// Seconds of the output's timeline written so far; called on the watcher thread, rising, a few times a
// second at most.
using OutputSeconds = std::function<void(double seconds)>;

// An empty `onSeconds` is RunWithContext. `progressFile` is where the tool writes its progress.
Status RunWithProgress(const Ffmpeg& command, const ContextPtr& context, const std::string& progressFile,
                       const OutputSeconds& onSeconds);

// The last "out_time_us" of a progress text, in seconds; negative when it holds none yet.
double lastOutputSeconds(std::string_view progressText);

}  // namespace mireval::media
