/*
 * Words the error for a child that did not succeed, testing cancellation first and the exit status
 * last, since a signal leaves that at -1.
 */
#include <cctype>
#include <csignal>
#include <cstring>

#include "base/process.hpp"

namespace mireval::process {

Error failure(const Outcome& outcome) {
  if (outcome.killedByUs) return errors::canceled();
  if (outcome.timedOut) return errors::make("signal: killed");
  if (outcome.signal != 0) {
#ifdef _WIN32
    return errors::format("signal: {}", outcome.signal);
#else
    std::string name = ::strsignal(outcome.signal);
    // "Terminated" becomes "signal: terminated"; the cast is needed because tolower() is undefined
    // for negative values.
    if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return errors::format("signal: {}", name);
#endif
  }
  return errors::format("exit status {}", outcome.exitCode);
}

}  // namespace mireval::process
