// Windows twin of the page-less shell: Windows has no SIGINT or SIGTERM to wait for; the console's
// Ctrl+C and Ctrl+Break, its closing, and the session's log-off or shutdown are the requests to stop.
#include <windows.h>

#include <mutex>

#include "base/log.hpp"
#include "shell/headless_shell.hpp"
#include "shell/recording_context.hpp"

namespace mireval::shell {
namespace {

// A manual-reset event the console handler sets; made once, before the handler is installed.
HANDLE stopEvent() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI onConsoleEvent(DWORD) {
  SetEvent(stopEvent());
  return TRUE;
}

}  // namespace

// The handler runs on a thread the system starts; installing it early keeps the default (ending the
// process at once) from taking over while the services start.
void blockStopSignals() {
  stopEvent();
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

Status HeadlessShell::run(Environment& env) {
  blockStopSignals();
  auto context = std::make_shared<RecordingContext>();
  context->onEmit([](const RecordedEvent& e) { log::println("event", e.name, e.args.dump()); });
  env.hooks.onStartup(context);
  env.hooks.onReady();
  log::line("headless: running until Ctrl+C, Ctrl+Break or the console closes");
  WaitForSingleObject(stopEvent(), INFINITE);
  log::line("headless: stopping");
  return {};
}

}  // namespace mireval::shell
