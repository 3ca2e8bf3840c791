/*
 * Runs the updater swap and then the shortcut check. The swap returns no result, so the shortcut
 * step follows whatever became of it, and an existing shortcut ends the work without a log line.
 */
#include "desktop/startup.hpp"

#include "base/log.hpp"
#include "desktop/notifier.hpp"
#include "desktop/platform/platform.hpp"
#include "desktop/updater.hpp"

namespace mireval::desktop {

void checkAndCreateDesktopShortcut() {
  handleUpdateTempFile();
  if (platform::CheckDesktopShortcutExists(kApplicationId)) return;
  if (auto created = platform::CreateDesktopShortcut(kApplicationId); !created) {
    log::info("创建桌面快捷方式失败: {}", created.error().message());
    return;
  }
  log::line("成功创建桌面快捷方式");
}

}  // namespace mireval::desktop
