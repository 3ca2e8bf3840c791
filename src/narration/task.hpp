// A queue entry: the cloud's narration task id and whether its speech is synthesised first.
#pragma once

#include <cstdint>

#include "base/json.hpp"

namespace mireval::narration {

struct Task {
  int64_t ID{0};
  bool Speek{false};
};
void from_json(const json::Json& j, Task& t);
void to_json(json::OrderedJson& j, const Task& t);

// The argument of the bound AddNarrateTask; same fields and keys as Task.
using NarrateTaskInfo = Task;

}  // namespace mireval::narration
