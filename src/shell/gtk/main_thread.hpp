// Handing work to the GTK main thread from any thread. Work queued after the window closed still runs
// (the shell drains the queue once), so a caller that waits for an answer is never left hanging.
#pragma once

#include <functional>

namespace mireval::shell::gtk {

// Thread-safe; returns at once.
void onMainThread(std::function<void()> work);

// Runs whatever onMainThread queued and is still pending (after the main loop ended).
void drainMainThread();

}  // namespace mireval::shell::gtk
