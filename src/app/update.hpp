// The bound `Update` service. No check is made here: the page learns of new versions from the cloud.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/bindings.hpp"
#include "base/shell_context.hpp"

namespace mireval::app {

struct Tag {
  std::string name;
  std::string tag_name;
  std::string body;
};
void to_json(json::OrderedJson& j, const Tag& t);

class Update {
 public:
  Tag CheckUpdate() const { return {}; }
  void Start(std::shared_ptr<ShellContext> shell);

 private:
  std::mutex mutex_;
  std::shared_ptr<ShellContext> shell_;
};

void bindUpdate(Bindings& bindings, Update& update);

}  // namespace mireval::app
