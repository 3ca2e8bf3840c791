/*
 * Opens the window, puts a web view in it and runs the GTK main loop until the window is
 * destroyed. run() creates the shared window state and the bridge first, because the signal
 * handlers need both. Text posted by the page goes through onScriptMessage into the bridge, and
 * replies return through deliverToPage. Destroying the window clears `open` and ends the loop, so
 * work drained afterwards finds the window gone.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <optional>

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include "base/environment.hpp"
#include "base/log.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk/gtk_context.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/gtk/window_ops.hpp"

namespace mireval::shell {
namespace {

using gtk::WindowState;
using gtk::WindowStatePtr;

// The signal name in createWebView, "script-message-received::mireval", spells this out again, so
// the two must change together.
constexpr const char* kMessageHandler = "mireval";

// What the GTK signal handlers need; lives on run()'s stack for the whole main loop.
struct Signals {
  WindowStatePtr state;
  Bridge* bridge;
  Executor* executor;
  std::function<void()> pageReady;
  bool firstCallLogged{false};
};

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* s = static_cast<Signals*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return log::line("desktop: a page message that is not text was dropped");
  // The returned text belongs to the caller, so it is copied and then released with g_free.
  char* text = jsc_value_to_string(value);
  std::string message{text};
  g_free(text);
  if (!s->firstCallLogged) {
    s->firstCallLogged = true;
    log::line("desktop: the page spoke to the bridge");
  }
  // A reply may come after run() has returned and Signals is gone, so the callback holds its own
  // reference to the window state and never uses `s`.
  WindowStatePtr state = s->state;
  s->bridge->handle(message, [state](std::string reply) { gtk::deliverToPage(state, std::move(reply)); });
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* s = static_cast<Signals*>(data);
  log::line("desktop: page loaded");
  // A reload also finishes a load, so the hook is posted again each time. Running it as an
  // executor task keeps its work from holding up the main loop.
  if (s->pageReady) s->executor->post(s->pageReady);
}

// Remembers the press because a drag request reaches runWindowOp later, as a page message without
// a GDK event, while GTK needs the button, root position and time to begin the move.
gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& state = *static_cast<Signals*>(data)->state;
  state.pressButton = event->button;
  state.pressRootX = static_cast<gint>(event->x_root);
  state.pressRootY = static_cast<gint>(event->y_root);
  state.pressTime = event->time;
  return FALSE;  // the page still gets the press
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  log::info("desktop: the web process ended ({})", static_cast<int>(reason));
}

void setIcon(GtkWindow* window, std::span<const PageFile> page) {
  const PageFile* icon = findPageFile(page, "/appicon.png");
  if (icon == nullptr) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // Closing tells the loader that the image is complete. The icon is set only if both steps
  // succeed, so unreadable image data just leaves it unset.
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->data.data()), icon->data.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
  }
  // The window keeps its own reference to the pixbuf, so the loader can go.
  g_object_unref(loader);
}

GtkWindow* createWindow(const WindowOptions& o, std::span<const PageFile> page) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, o.title.c_str());
  gtk_window_set_decorated(window, !o.frameless);
  gtk_window_set_default_size(window, o.width, o.height);
  GdkGeometry hints{};
  // These are lower limits for the user's resizing as well as for the setSize operation.
  hints.min_width = o.minWidth;
  hints.min_height = o.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // A transparent background needs a visual with alpha (a compositing manager shows it; without one the
  // unpainted parts are black).
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  // The visual must be chosen before the window is realized, which happens when run() shows it.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), rgba);
  // Keeps GTK from painting its themed background behind the web view, which would hide the
  // transparency.
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  setIcon(window, page);
  return window;
}

// The page learns the run key from the window that hosts it, before any of its own scripts run, and only
// on our own scheme: a page the view might be sent to elsewhere never sees it.
void handPageKey(WebKitUserContentManager* content, const std::string& key) {
  if (key.empty()) return;
  // dump() turns the key into a quoted, escaped literal, so a quote or backslash in it can't break
  // the script.
  auto source = fmt::format("window.__mirevalPageKey = {};", json::Json(key).dump());
  const std::string ownPages = fmt::format("{}://*/*", gtk::kPageScheme);
  const char* allowed[] = {ownPages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager holds its own reference to the script.
  webkit_user_script_unref(script);
}

WebKitWebView* createWebView(const WindowOptions& o, std::span<const PageFile> page, const std::string& pageKey,
                             Signals& signals) {
  WebKitWebContext* context = webkit_web_context_get_default();
  gtk::registerPageScheme(context, page);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  handPageKey(content, pageKey);
  // Connected before the handler is registered, so no message can arrive without a receiver.
  g_signal_connect(content, "script-message-received::mireval", G_CALLBACK(onScriptMessage), &signals);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  // The view now holds its own reference to the content manager.
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
  // Any non-empty value turns the developer tools on, even "0".
  webkit_settings_set_enable_developer_extras(settings, !environment::get("MIREVAL_DEVTOOLS").empty());
  // GDK wants channels from 0.0 to 1.0, so 51 becomes 51 / 255.0 = 0.2. Dividing by an integer 255
  // would turn it into 0.
  GdkRGBA background{o.backgroundRed / 255.0, o.backgroundGreen / 255.0, o.backgroundBlue / 255.0,
                     o.backgroundAlpha / 255.0};
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), &signals);
  g_signal_connect(view, "button-press-event", G_CALLBACK(onButtonPress), &signals);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);
  return view;
}

}  // namespace

// Bridge calls run on executor tasks that may finish after run() returned: the bridge lives with the shell.
struct GtkShell::Impl {
  // Only borrowed: the files must outlive the shell.
  std::span<const PageFile> page;
  std::optional<Bridge> bridge;
};

GtkShell::GtkShell(std::span<const PageFile> page) : impl_{std::make_unique<Impl>()} {
  impl_->page = page;
}

GtkShell::~GtkShell() = default;

Status GtkShell::run(Environment& env) {
  // gtk_init_check returns FALSE without a display, where gtk_init would end the process, so the
  // caller gets an error to report.
  if (!gtk_init_check(nullptr, nullptr)) {
    auto display = environment::get("DISPLAY");
    return fail(errors::format("窗口创建失败: 无法连接显示器 (DISPLAY={})", display.empty() ? "未设置" : display));
  }
  g_set_prgname(env.window.title.c_str());
  g_set_application_name(env.window.title.c_str());

  // Shared because queued tasks and late replies can outlive run(); they still need to read `open`
  // and find it false.
  auto state = std::make_shared<WindowState>();
  impl_->bridge.emplace(env.bindings, env.bus, env.executor,
                        [state](const json::Json& message) { gtk::runWindowOp(*state, message); });
  Signals signals{.state = state, .bridge = &*impl_->bridge, .executor = &env.executor, .pageReady = env.hooks.onReady};

  state->window = createWindow(env.window, impl_->page);
  state->view = createWebView(env.window, impl_->page, env.pageKey, signals);
  // Set only once both pointers are filled, so whoever sees `open` as true may use the window and
  // the view.
  state->open = true;
  gtk_container_add(GTK_CONTAINER(state->window), GTK_WIDGET(state->view));
  // The close button, the page's quit operation and GtkContext::quit() all end here. The handler
  // gets a raw pointer, which stays valid because run() holds `state` until the loop has ended.
  g_signal_connect(state->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<WindowState*>(data)->open = false;
                     gtk_main_quit();
                   }),
                   state.get());

  // The hook runs on the main thread before the loop starts, so it must not wait for a dialog from
  // this context: the answer could not arrive.
  env.hooks.onStartup(std::make_shared<gtk::GtkContext>(state));
  webkit_web_view_load_uri(state->view, gtk::kPageUrl);
  gtk_widget_show_all(GTK_WIDGET(state->window));
  gtk_main();
  // Work handed to the main thread after the window closed answers now (dialogs fail, events drop).
  gtk::drainMainThread();
  return {};
}

}  // namespace mireval::shell
