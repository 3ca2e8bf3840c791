// A shell runs the program's front: the native window, the browser bridge, or nothing at all (headless).
// It calls the start-up hook once with its context before the page loads, the page-loaded hook each time
// the page's document is ready, routes page calls to the bindings and page emissions to the event bus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/bindings.hpp"
#include "base/executor.hpp"
#include "base/result.hpp"
#include "shell/shell_context.hpp"
#include "events/event_bus.hpp"

namespace mireval::shell {

struct WindowOptions {
  std::string title{"Mireval"};
  int width{1024};
  int height{768};
  int minWidth{1024};
  int minHeight{768};
  bool frameless{true};
  uint8_t backgroundRed{0}, backgroundGreen{0}, backgroundBlue{0}, backgroundAlpha{0};
  int resizeDebounceMs{2};
};

struct Hooks {
  std::function<void(std::shared_ptr<ShellContext>)> onStartup;
  std::function<void()> onReady;
};

// What a shell is handed; all references outlive the run.
struct Environment {
  WindowOptions window;
  Hooks hooks;
  Bindings& bindings;
  events::EventBus& bus;
  Executor& executor;
  // This run's key for the loopback servers (resource/run_key.hpp): browser mode admits only bridge
  // connections that present it and prints the address that hands it to the page; the desktop window
  // hands it to its page with an injected script.
  std::string pageKey{};
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Blocks on the calling (main) thread until the window closes or the run is ended; fails when the
  // shell cannot be created.
  virtual Status run(Environment& env) = 0;
};

}  // namespace mireval::shell
