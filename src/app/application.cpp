#include "app/application.hpp"

#include "app/bind_app_config.hpp"
#include "app/window_options.hpp"
#include "base/log.hpp"
#include "config/token.hpp"

namespace mireval::app {
namespace {

// Until the narration engine is wired in, a task is taken and reported in the log only.
void logOnlyProcessor(ContextPtr, const narration::Task& task) {
  log::info("解说任务[{}]已领取，解说引擎尚未接入", task.ID);
}

}  // namespace

Application::Application(ApplicationOptions options)
    : narrateQueue_{appConfig_, options.processor ? options.processor : logOnlyProcessor},
      taskHandlers_{narrateQueue_, nullptr} {
  settings_.replace(appConfig_.GetConfig());
  registerBindings();
}

Application::~Application() {
  executor_.waitIdle();
  narrateQueue_.shutdown();
  executor_.waitIdle();
}

void Application::registerBindings() {
  bindAppConfig(bindings_, appConfig_);
  bindUpdate(bindings_, update_);
  core::bindCore(bindings_, core_);
}

void Application::startBackgroundTasks() {}

void Application::onStartup(std::shared_ptr<ShellContext> shell) {
  core_.Start(shell);
  update_.Start(shell);
  appConfig_.Start(shell);
  bus_.setShell(shell);
  taskHandlers_.subscribe(bus_);
}

void Application::onReady() {}

Status Application::run(shell::Shell& shell) {
  startBackgroundTasks();
  shell::Environment env{
      .window = windowOptions(*settings_.get()),
      .hooks = {.onStartup = [this](std::shared_ptr<ShellContext> s) { onStartup(std::move(s)); },
                .onReady = [this] { onReady(); }},
      .bindings = bindings_,
      .bus = bus_,
      .executor = executor_,
  };
  auto result = shell.run(env);
  if (!result) appConfig_.LogErrToFile(result.error().message());
  return result;
}

}  // namespace mireval::app
