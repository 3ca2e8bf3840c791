/*
 * Runs the backend without a page: events go to the log, and the calling thread sleeps until a
 * stop signal arrives.
 */
#include "shell/headless_shell.hpp"

#include <csignal>

#include "base/log.hpp"
#include "shell/recording_context.hpp"

namespace mireval::shell {
namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void blockStopSignals() {
  sigset_t set = stopSignals();
  // Threads started later inherit this mask, so the signals stay pending for sigwait.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Status HeadlessShell::run(Environment& env) {
  auto context = std::make_shared<RecordingContext>();
  context->onEmit([](const RecordedEvent& e) { log::println("event", e.name, e.args.dump()); });
  env.hooks.onStartup(context);
  env.hooks.onReady();
  log::line("headless: running until SIGINT or SIGTERM");
  sigset_t set = stopSignals();
  int received = 0;
  // A signal that arrived during start-up is still pending and ends the wait at once.
  sigwait(&set, &received);
  log::info("headless: stopping on signal {}", received);
  return {};
}

}  // namespace mireval::shell
