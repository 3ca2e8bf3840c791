/*
 * Keeps weak references to the open page connections and passes each backend event to those still
 * alive. The event is encoded once for all of them. Dialog requests are answered from the scripted
 * paths, and quit goes to the callback given at construction.
 */
#include "shell/browser/page_hub.hpp"

#include <algorithm>

#include "shell/bridge.hpp"
#include "shell/scripted_dialog.hpp"

namespace mireval::shell {

void PageHub::join(std::weak_ptr<PageConnection> connection) {
  std::lock_guard lock{mutex_};
  std::erase_if(connections_, [](const auto& c) { return c.expired(); });
  connections_.push_back(std::move(connection));
}

void PageHub::emitToPage(std::string_view name, const json::Json& args) {
  auto message = Bridge::eventMessage(name, args);
  std::vector<std::shared_ptr<PageConnection>> live;
  {
    // Only the copying happens under the lock; sending follows after it, so send() can't hold up
    // join().
    std::lock_guard lock{mutex_};
    for (const auto& c : connections_) {
      if (auto p = c.lock()) live.push_back(std::move(p));
    }
  }
  for (const auto& p : live) p->send(message);
}

Result<std::string> PageHub::openFileDialog(const OpenDialogOptions&) {
  auto paths = scriptedDialogPaths();
  return paths.empty() ? std::string{} : paths.front();
}

Result<std::vector<std::string>> PageHub::openMultipleFilesDialog(const OpenDialogOptions&) {
  return scriptedDialogPaths();
}

void PageHub::quit() {
  if (quit_) quit_();
}

}  // namespace mireval::shell
