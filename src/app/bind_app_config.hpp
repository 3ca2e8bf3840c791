// Registers the settings service's operations under the service name "AppConfig".
#pragma once

#include "base/bindings.hpp"
#include "config/app_config.hpp"

namespace mireval::app {

void bindAppConfig(Bindings& bindings, config::AppConfig& appConfig);

}  // namespace mireval::app
