/*
 * Starts ffmpeg and turns its outcome into a Status; the two record-based calls both end in
 * RunArgumentsWithContext, the one place that starts the process and logs failures.
 */
#include "media/ffmpeg_run.hpp"

#include "base/log.hpp"
#include "base/process.hpp"

namespace mireval::media {

Status Run(const Ffmpeg& command) {
  return RunWithContext(command, nullptr);
}

Status RunWithContext(const Ffmpeg& command, const ContextPtr& context) {
  std::vector<std::string> argv = command.Getcommand();
  // Getcommand leaves the program out, and process::run expects it as the first element.
  argv.insert(argv.begin(), command.Path);
  return RunArgumentsWithContext(std::move(argv), context);
}

Status RunArgumentsWithContext(std::vector<std::string> argv, const ContextPtr& context) {
  auto outcome = process::run({.argv = std::move(argv), .capture = process::Capture::Combined, .context = context});
  if (!outcome) {
    log::line(outcome.error().message());  // nothing was captured: the tool never ran
    return fail(outcome.error());
  }
  if (outcome->succeeded()) return {};
  log::line(outcome->output);
  return fail(process::failure(*outcome));
}

}  // namespace mireval::media
