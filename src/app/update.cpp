/*
 * Converts a Tag to a JSON object and binds CheckUpdate, whose answer has three empty strings.
 */
#include "app/update.hpp"

namespace mireval::app {

void to_json(json::OrderedJson& j, const Tag& t) {
  j = json::OrderedJson{{"name", t.name}, {"tag_name", t.tag_name}, {"body", t.body}};
}

void bindUpdate(Bindings& b, Update& update) {
  b.bind("Update", "CheckUpdate", [&update] { return update.CheckUpdate(); });
}

}  // namespace mireval::app
