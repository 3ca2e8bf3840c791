/*
 * Reads and writes a queue entry as JSON under the keys "id" and "speek".
 */
#include "narration/task.hpp"

namespace mireval::narration {

void from_json(const json::Json& j, Task& t) {
  json::field(j, "id", t.ID);
  json::field(j, "speek", t.Speek);
}

void to_json(json::OrderedJson& j, const Task& t) {
  j = json::OrderedJson{{"id", t.ID}, {"speek", t.Speek}};
}

}  // namespace mireval::narration
