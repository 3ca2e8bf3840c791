// The bound `Update` service. No check is made here: the page learns of new versions from the cloud.
#pragma once

#include <string>

#include "base/bindings.hpp"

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
};

void bindUpdate(Bindings& bindings, Update& update);

}  // namespace mireval::app
