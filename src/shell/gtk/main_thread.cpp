/*
 * Turns each piece of work into a one-shot source on GLib's default main context, which runs it
 * and then deletes the heap copy.
 */
#include "shell/gtk/main_thread.hpp"

#include <gtk/gtk.h>

namespace mireval::shell::gtk {

void onMainThread(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  // Default priority puts the work ahead of GTK's redraws and ordinary idle sources.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void drainMainThread() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace mireval::shell::gtk
