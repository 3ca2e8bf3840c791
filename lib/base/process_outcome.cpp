/*
 * Picks the error by cause; cancel and time limit come first because those kills can also set
 * `signal`.
 */
#include "base/os.hpp"
#include "base/process.hpp"

namespace mireval::process {

Error failure(const Outcome& outcome) {
  if (outcome.killedByUs) return errors::canceled();
  if (outcome.timedOut) return errors::make("signal: killed");
  if (outcome.signal != 0) return errors::format("signal: {}", os::signalName(outcome.signal));
  return errors::format("exit status {}", outcome.exitCode);
}

}  // namespace mireval::process
