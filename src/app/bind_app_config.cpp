/*
 * Exposes the settings service by binding one small lambda per operation, each forwarding its
 * arguments to the same AppConfig.
 */
#include "app/bind_app_config.hpp"

namespace mireval::app {

// The lambdas hold `c` by reference, so it must outlive every call made through `b`.
void bindAppConfig(Bindings& b, config::AppConfig& c) {
  b.bind("AppConfig", "GetConfig", [&c] { return c.GetConfig(); });
  b.bind("AppConfig", "SaveConfig", [&c](config::Config cfg) { return c.SaveConfig(cfg); });
  b.bind("AppConfig", "SaveTheme", [&c](std::string theme) { return c.SaveTheme(theme); });
  b.bind("AppConfig", "GetClipConfigs", [&c] { return c.GetClipConfigs(); });
  b.bind("AppConfig", "SaveClipConfigs", [&c](std::string text) { return c.SaveClipConfigs(text); });
  // Has no return statement, so the caller gets no result.
  b.bind("AppConfig", "LogErrToFile", [&c](std::string text) { c.LogErrToFile(text); });
  b.bind("AppConfig", "ClearTemp", [&c](std::string folder) { return c.ClearTemp(folder); });
  b.bind("AppConfig", "GetVersion", [&c] { return c.GetVersion(); });
  b.bind("AppConfig", "GetAppName", [&c] { return c.GetAppName(); });
}

}  // namespace mireval::app
