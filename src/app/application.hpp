// The program's spine: builds the process-wide services in start-up order, starts the background tasks,
// and runs a shell with the start-up and page-loaded hooks. One instance per process; tests build their
// own. Services are handed down as references and live as long as the Application.
#pragma once

#include <memory>

#include "app/update.hpp"
#include "base/bindings.hpp"
#include "base/executor.hpp"
#include "config/app_config.hpp"
#include "core/core.hpp"
#include "events/events.hpp"
#include "narration/narrate_queue.hpp"
#include "narration/task_handlers.hpp"
#include "shell/shell.hpp"

namespace mireval::app {

struct ApplicationOptions {
  // Runs one narration task; empty: the built-in narration processor.
  narration::TaskQueue::Processor processor;
};

class Application {
 public:
  // Start-up steps 1 and 3: settings, event emitter, Update and Core; every bound operation registered.
  explicit Application(ApplicationOptions options = {});
  // Stops what runs in the background (queue workers, pending event handlers) before the services go.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Start-up steps 2 and 4, beside the shell and not awaited.
  void startBackgroundTasks();
  // Start-up hook: every service gets the shell context, then the backend subscribes to its events.
  void onStartup(std::shared_ptr<ShellContext> shell);
  // Page-loaded hook: called each time the page's document is ready.
  void onReady();

  // Steps 5 and 6: runs the shell on the calling thread; a shell failure is appended to error.log and
  // returned.
  Status run(shell::Shell& shell);

  Bindings& bindings() { return bindings_; }
  events::EventBus& bus() { return bus_; }
  events::Events& events() { return events_; }
  config::AppConfig& appConfig() { return appConfig_; }
  config::Settings& settings() { return settings_; }
  narration::NarrateQueue& narrateQueue() { return narrateQueue_; }
  Executor& executor() { return executor_; }

 private:
  void registerBindings();

  Executor executor_;
  config::Settings settings_;
  config::AppConfig appConfig_{settings_};
  events::EventBus bus_{executor_};
  events::Events events_{bus_};
  Update update_;
  narration::NarrateQueue narrateQueue_;
  narration::TaskHandlers taskHandlers_;
  core::Core core_{narrateQueue_};
  Bindings bindings_;
};

}  // namespace mireval::app
