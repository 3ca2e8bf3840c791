// The start-up task beside the window: swap in a downloaded updater, then make sure the desktop
// shortcut (Linux: the applications-menu launcher) exists. Only logs; never fails. Run it once as a
// background task, in the program's working directory.
#pragma once

namespace mireval::desktop {

void checkAndCreateDesktopShortcut();

}  // namespace mireval::desktop
