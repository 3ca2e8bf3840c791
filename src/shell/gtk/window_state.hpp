// What the GTK shell's pieces share: the window and web view while they exist. Every member is touched on
// the main thread only; `open` turns false when the window is gone, after which work handed to the main
// thread answers without touching GTK.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

namespace mireval::shell::gtk {

struct WindowState {
  GtkWindow* window{nullptr};
  WebKitWebView* view{nullptr};
  bool open{false};
  // The last mouse press on the page: where a drag region's move starts from.
  guint pressButton{0};
  gint pressRootX{0}, pressRootY{0};
  guint32 pressTime{0};
};

using WindowStatePtr = std::shared_ptr<WindowState>;

// Hands one protocol message to the page (window.__mirevalReceive). Thread-safe.
void deliverToPage(const WindowStatePtr& state, std::string message);

}  // namespace mireval::shell::gtk
