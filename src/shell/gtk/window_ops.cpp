/*
 * Carries out the window operations that the page asks for by name. runWindowOp ignores everything
 * once the window is gone, then reads the operation and its arguments and calls GTK. Unusable
 * sizes and addresses are dropped without an error to the page, and unknown operations are logged.
 */
#include "shell/gtk/window_ops.hpp"

#include "base/log.hpp"
#include "base/text.hpp"

namespace mireval::shell::gtk {
namespace {

// A window size in pixels; anything else (text, fractions, numbers past any screen) counts as none.
int intArg(const json::Json& args, std::size_t i) {
  constexpr int64_t kLargest = 1 << 16;
  // A missing argument, a string or 800.5 gives 0, which setSize takes as no size.
  if (i >= args.size() || !args[i].is_number_integer()) return 0;
  auto v = args[i].get<int64_t>();
  // The range is checked in 64 bits before narrowing: 65536 passes, 65537 gives 0.
  return v > 0 && v <= kLargest ? static_cast<int>(v) : 0;
}

void openInBrowser(WindowState& state, const std::string& url) {
  if (!isWebAddress(url)) return log::info("desktop: not opening \"{}\": only http and https addresses", url);
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(state.window, url.c_str(), GDK_CURRENT_TIME, &error)) {
    log::info("desktop: cannot open {}: {}", url, error->message);
    g_error_free(error);
  }
}

void restore(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A window that isn't realized has no GdkWindow yet and counts as neither minimised nor
  // maximised.
  GdkWindowState s = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
  if (s & GDK_WINDOW_STATE_ICONIFIED) gtk_window_deiconify(window);
  // Not an else: a window that was maximised and then minimised has both flags, and both are
  // undone.
  if (s & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(window);
  gtk_window_present(window);
}

}  // namespace

bool isWebAddress(std::string_view url) {
  auto lower = text::asciiLower(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

void runWindowOp(WindowState& state, const json::Json& message) {
  if (!state.open) return;
  auto op = message.value("op", std::string{});
  auto args = message.value("args", json::Json::array());
  GtkWindow* window = state.window;
  if (op == "setSize") {
    int w = intArg(args, 0), h = intArg(args, 1);
    // Both sides must be valid: [800, 0] leaves the size unchanged.
    if (w > 0 && h > 0) gtk_window_resize(window, w, h);
  } else if (op == "minimise") {
    gtk_window_iconify(window);
  } else if (op == "maximise") {
    gtk_window_maximize(window);
  } else if (op == "restore") {
    restore(window);
  } else if (op == "reload") {
    webkit_web_view_reload(state.view);
  } else if (op == "quit") {
    // Destroying the window triggers the handler set in run(), which clears `open` and ends the
    // main loop.
    gtk_widget_destroy(GTK_WIDGET(window));
  } else if (op == "openURL") {
    // Anything but a string becomes an empty address, which isWebAddress refuses.
    openInBrowser(state, args.empty() || !args[0].is_string() ? std::string{} : args[0].get<std::string>());
  } else if (op == "startDrag") {
    // Zero means no press has been recorded yet, so there is nothing to start a move from.
    if (state.pressButton != 0) {
      gtk_window_begin_move_drag(window, static_cast<gint>(state.pressButton), state.pressRootX, state.pressRootY,
                                 state.pressTime);
    }
  } else {
    log::info("desktop: unknown window operation \"{}\"", op);
  }
}

}  // namespace mireval::shell::gtk
