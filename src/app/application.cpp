/*
 * Wires the services to each other and lends them to a shell for the length of run(). Narration
 * tasks go from the queue to the runner, or to the processor in the options, and status reports
 * from the task handlers and the resource server reach the same runner. The shell calls back
 * twice: onStartup() gives the desktop service and the bus their context before the task handlers
 * subscribe, and onReady() connects the push channel or logs in.
 */
#include "app/application.hpp"

#include <cstdlib>

#include "app/bind_app_config.hpp"
#include "app/window_options.hpp"
#include "base/log.hpp"
#include "cloud_client/cloud_bindings.hpp"
#include "cloud_client/cloud_urls.hpp"
#include "config/token.hpp"
#include "desktop/bind_desktop.hpp"
#include "desktop/startup.hpp"
#include "base/environment.hpp"

namespace mireval::app {
namespace {

desktop::DesktopOptions desktopOptions(const ApplicationOptions& o) {
  desktop::DesktopOptions d;
  d.notifier = o.notifier;
  return d;
}

}  // namespace

// Members are built in the header's order, not in the order of this list: options_ precedes
// desktop_ and narrateQueue_, which read it, and runner_ precedes the queue whose callbacks use
// it. The lambdas keep `this`, so the object must stay at its address.
Application::Application(ApplicationOptions options)
    : options_{std::move(options)},
      api_{cloud_client::ApiBaseUrl(), config::GetUserToken()},
      socket_{cloud_client::PushChannelUrl(), bus_},
      desktop_{desktopOptions(options_)},
      runner_{httpApi_, events_, voice_, assembly_,
              [this](const std::string& title, const std::string& message) { notify(title, message); }},
      narrateQueue_{appConfig_,
                    options_.processor
                        ? options_.processor
                        : [this](ContextPtr ctx, const narration::Task& t) { runner_.processNarrateTask(ctx, t); },
                    [this](const narration::Task& t) { runner_.reportStoppedWhileWaiting(t); }},
      taskHandlers_{narrateQueue_, [this](int64_t id, contract::TaskStatus status, std::optional<std::string> message,
                                          std::optional<std::string> path) {
                      return runner_.pushStatus(id, status, std::move(message), std::move(path));
                    }} {
  // run() takes the window size from settings_, so the configuration has to be in place by then.
  settings_.replace(appConfig_.GetConfig());
  registerBindings();
}

Application::~Application() {
  appContext_->cancel();
  socket_.Stop();
  executor_.waitIdle();
  narrateQueue_.shutdown();
  // Waited for a second time because workers that finish during shutdown() may still emit events,
  // and the bus works on this executor.
  executor_.waitIdle();
  resourceServer_.reset();
}

// The bound functions refer to the member services, so bindings_ is declared last and destroyed
// before them.
void Application::registerBindings() {
  bindAppConfig(bindings_, appConfig_);
  bindUpdate(bindings_, update_);
  cloud_client::bindHttpApi(bindings_, httpApi_);
  core::bindCore(bindings_, core_);
  cloud_client::bindAccount(bindings_, account_);
  desktop::bindDesktop(bindings_, desktop_);
}

// A notification that cannot be shown is only logged; the caller is not told.
void Application::notify(const std::string& title, const std::string& message) {
  if (auto shown = desktop_.notifier().notify(title, message); !shown) {
    log::info("通知发送失败: {}", shown.error().message());
  }
}

void Application::startResourceServer(uint16_t port) {
  resource::ResourceServerOptions o;
  o.port = port;
  o.onNarrate = [this](int64_t id, std::string status, std::optional<std::string> msg,
                       std::optional<std::string> path) {
    runner_.NarrateCallback(id, status, std::move(msg), std::move(path));
  };
  o.notify = [this](std::string_view title, std::string_view message) {
    notify(std::string{title}, std::string{message});
  };
  auto server = std::make_unique<resource::ResourceServer>(std::move(o));
  // The member is set only after a successful start, so after a failure resourcePort() stays 0 and
  // the program goes on without the server.
  if (auto started = server->start(); !started) {
    log::info("资源服务启动失败: {}", started.error().message());
    return;
  }
  resourceServer_ = std::move(server);
}

uint16_t Application::resourcePort() const {
  return resourceServer_ ? resourceServer_->port() : 0;
}

void Application::startBackgroundTasks() {
  // The server is listening before the page can ask it for a file; its own threads serve from then on.
  if (options_.resourcePort) startResourceServer(*options_.resourcePort);
  // Posted to the executor so that opening the window does not wait for it.
  if (options_.desktopStartupTask) executor_.post([] { desktop::checkAndCreateDesktopShortcut(); });
}

void Application::onStartup(std::shared_ptr<ShellContext> shell) {
  desktop_.Start(shell);
  bus_.setPage(shell);
  taskHandlers_.subscribe(bus_);
}

void Application::onReady() {
  auto token = config::GetUserToken();
  if (!token.empty()) {
    // The page may load again while the channel is up; the check keeps that from starting a second
    // connection.
    if (!socket_.IsConnected()) socket_.StartConnect(token);
    return;
  }
  auto account = environment::get("MIREVAL_ACCOUNT");
  if (account.empty()) return;
  auto answer = account_.Login(account, environment::get("MIREVAL_PASSWORD"));
  const auto* envelope = answer.envelope();
  // An answer without an envelope counts as a failed login, just like one with another status.
  if (envelope != nullptr && envelope->status == cloud_client::kStatusSuccess) {
    log::info("已登录账号 {}", account);
  } else {
    log::info("账号 {} 登录失败: {}", account, json::OrderedJson(answer).value("msg", std::string{}));
  }
}

Status Application::run(shell::Shell& shell) {
  startBackgroundTasks();
  shell::Environment env{
      .window = windowOptions(*settings_.get()),
      .hooks = {.onStartup = [this](std::shared_ptr<ShellContext> s) { onStartup(std::move(s)); },
                .onReady = [this] { onReady(); }},
      .bindings = bindings_,
      .bus = bus_,
      .executor = executor_,
      .pageKey = resource::runKey(),
  };
  auto result = shell.run(env);
  if (!result) appConfig_.LogErrToFile(result.error().message());
  return result;
}

}  // namespace mireval::app
