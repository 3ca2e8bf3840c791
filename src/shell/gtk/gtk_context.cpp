/*
 * Carries the backend's requests from any thread to the GTK main thread. Each request is queued
 * with onMainThread and checks `open` when it runs, not when it is queued, because the window may
 * close in between. Events are sent and forgotten, while dialogs hand their result back through a
 * promise.
 */
#include "shell/gtk/gtk_context.hpp"

#include <future>

#include "shell/bridge.hpp"
#include "shell/gtk/file_dialog.hpp"
#include "shell/gtk/main_thread.hpp"

namespace mireval::shell::gtk {

void deliverToPage(const WindowStatePtr& state, std::string message) {
  onMainThread([state, message = std::move(message)] {
    if (!state->open) return;
    // The message is inserted as a JavaScript expression. The leading test makes the call do
    // nothing while the page has no receiver.
    std::string script = "window.__mirevalReceive && window.__mirevalReceive(" + message + ")";
    webkit_web_view_evaluate_javascript(state->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkContext::emitToPage(std::string_view name, const json::Json& args) {
  deliverToPage(state_, Bridge::eventMessage(name, args));
}

namespace {

// Runs a dialog on the main thread and waits here for the user's answer.
template <class T, class Dialog>
Result<T> askOnMainThread(const WindowStatePtr& state, Dialog dialog) {
  // std::function needs a copyable callable and a promise can only be moved, so the promise is
  // shared.
  auto answer = std::make_shared<std::promise<Result<T>>>();
  auto future = answer->get_future();
  onMainThread([state, dialog = std::move(dialog), answer] {
    if (!state->open) return answer->set_value(fail(errors::make("窗口已关闭")));
    answer->set_value(dialog(state->window));
  });
  // On the main thread this would wait forever, since the queued task could not run.
  return future.get();
}

}  // namespace

Result<std::vector<std::string>> GtkContext::openMultipleFilesDialog(const OpenDialogOptions& options) {
  return askOnMainThread<std::vector<std::string>>(
      state_, [options](GtkWindow* parent) { return runOpenDialog(parent, options, true); });
}

Result<std::string> GtkContext::openFileDialog(const OpenDialogOptions& options) {
  return askOnMainThread<std::string>(state_, [options](GtkWindow* parent) {
    auto paths = runOpenDialog(parent, options, false);
    // A cancelled dialog is a success with an empty string, not an error.
    return paths.empty() ? std::string{} : paths.front();
  });
}

void GtkContext::quit() {
  onMainThread([state = state_] {
    if (state->open) gtk_widget_destroy(GTK_WIDGET(state->window));
  });
}

}  // namespace mireval::shell::gtk
