// Application options for in-process tests: no resource server on the product's port, no launcher
// written into the user's folders, notifications recorded instead of shown.
#pragma once

#include <cstdlib>

#include "app/application.hpp"
#include "desktop/notifier.hpp"

namespace mireval::app {

inline ApplicationOptions testOptions(narration::TaskQueue::Processor processor = {}) {
  // Nothing in these tests may reach beyond the machine: the cloud is a closed loopback port.
  ::setenv("MIREVAL_API_URL", "http://127.0.0.1:9", 0);
  ::setenv("MIREVAL_WS_URL", "ws://127.0.0.1:9/ws", 0);
  ApplicationOptions o;
  o.processor = std::move(processor);
  o.resourcePort = std::nullopt;
  o.notifier = std::make_shared<desktop::RecordingNotifier>();
  o.desktopStartupTask = false;
  return o;
}

}  // namespace mireval::app
