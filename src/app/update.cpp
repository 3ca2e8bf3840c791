#include "app/update.hpp"

namespace mireval::app {

void to_json(json::OrderedJson& j, const Tag& t) {
  j = json::OrderedJson{{"name", t.name}, {"tag_name", t.tag_name}, {"body", t.body}};
}

void Update::Start(std::shared_ptr<ShellContext> shell) {
  std::lock_guard lock{mutex_};
  shell_ = std::move(shell);
}

void bindUpdate(Bindings& b, Update& update) {
  b.bind("Update", "CheckUpdate", [&update] { return update.CheckUpdate(); });
}

}  // namespace mireval::app
