// The program's spine: builds the process-wide services in start-up order, starts the background tasks,
// and runs a shell with the start-up and page-loaded hooks. One instance per process; tests build their
// own. Services are handed down as references and live as long as the Application.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/update.hpp"
#include "base/bindings.hpp"
#include "base/executor.hpp"
#include "cloud_client/account.hpp"
#include "cloud_client/http_api.hpp"
#include "cloud_client/socket.hpp"
#include "config/app_config.hpp"
#include "core/core.hpp"
#include "materials/material_import.hpp"
#include "materials/media_tools.hpp"
#include "materials/voice_clone.hpp"
#include "materials/voice_library.hpp"
#include "desktop/desktop.hpp"
#include "events/events.hpp"
#include "narration/assembly.hpp"
#include "narration/narrate_queue.hpp"
#include "narration/runner.hpp"
#include "narration/task_handlers.hpp"
#include "narration/voice_synthesis.hpp"
#include "resource/resource_server.hpp"
#include "shell/shell.hpp"

namespace mireval::app {

struct ApplicationOptions {
  // Runs one narration task; empty: the narration runner.
  narration::TaskQueue::Processor processor;
  // The loopback resource server's port (0: any free port); none: no resource server.
  std::optional<uint16_t> resourcePort{resource::kResourcePort};
  // Where notifications go; empty: the system's notifications.
  std::shared_ptr<desktop::Notifier> notifier;
  // Whether the updater swap and launcher check run at start.
  bool desktopStartupTask{true};
};

class Application {
 public:
  // Start-up steps 1 and 3 (settings; token, requester and facade; event emitter; push channel; Update
  // and Core) with every bound operation registered.
  explicit Application(ApplicationOptions options = {});
  // Stops what runs in the background (push channel, queue workers, pending event handlers, resource
  // server) before the services go.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Start-up steps 2 and 4, beside the shell and not awaited.
  void startBackgroundTasks();
  // Start-up hook: the services that speak to the shell (the event bus, the desktop operations) get its
  // context, then the backend subscribes to its events.
  void onStartup(std::shared_ptr<ShellContext> shell);
  // Page-loaded hook: connects the push channel when a token is stored and it is not connected yet; with
  // no token, a headless run logs in with MIREVAL_ACCOUNT and MIREVAL_PASSWORD when they are set.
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
  narration::Runner& runner() { return runner_; }
  cloud_client::Socket& socket() { return socket_; }
  cloud_client::Account& account() { return account_; }
  materials::MaterialImport& materialImport() { return materialImport_; }
  // Cancelled when the application ends: long work tied to it (material uploads) stops at once.
  const ContextPtr& appContext() const { return appContext_; }
  Executor& executor() { return executor_; }
  // The resource server's port once it listens; 0 before or without it.
  uint16_t resourcePort() const;

 private:
  void registerBindings();
  void startResourceServer(uint16_t port);
  void notify(const std::string& title, const std::string& message);

  ApplicationOptions options_;
  ContextPtr appContext_{Context::create()};
  Executor executor_;
  config::Settings settings_;
  config::AppConfig appConfig_{settings_};
  events::EventBus bus_{executor_};
  events::Events events_{bus_};
  cloud_client::API api_;
  cloud_client::HttpApi httpApi_{api_, bus_};
  cloud_client::Socket socket_;
  Update update_;
  desktop::Desktop desktop_;
  narration::VoiceSynthesis voice_{httpApi_};
  narration::OutputNames outputNames_;
  narration::Assembly assembly_{settings_, outputNames_};
  narration::Runner runner_;
  narration::NarrateQueue narrateQueue_;
  narration::TaskHandlers taskHandlers_;
  cloud_client::Account account_{httpApi_, socket_};
  materials::MaterialImport materialImport_{httpApi_, events_, [this] { return account_.current() != nullptr; },
                                            appContext_};
  materials::VoiceLibrary voiceLibrary_;
  materials::VoiceCloning voiceCloning_{httpApi_};
  // The tools' progress reaches the page as events.
  materials::MediaTools mediaTools_{
      settings_,
      {.merge = [this](int status, const std::string& message) { events_.MergeVideoEvent(status, message); },
       .band = [this](const std::string& video, int percent) { events_.SubtitleBandProgressEvent(video, percent); }}};
  core::Core core_{{.queue = narrateQueue_,
                    .import = materialImport_,
                    .voices = voiceLibrary_,
                    .cloning = voiceCloning_,
                    .tools = mediaTools_}};
  std::unique_ptr<resource::ResourceServer> resourceServer_;
  Bindings bindings_;
};

}  // namespace mireval::app
