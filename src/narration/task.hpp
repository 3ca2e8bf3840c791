// A queue entry: the cloud's narration task id and whether its speech is synthesised first.
#pragma once

#include <cstdint>

#include <optional>

#include "base/json.hpp"
#include "base/log.hpp"
#include "events/event_bus.hpp"

namespace mireval::narration {

struct Task {
  int64_t ID{0};
  bool Speek{false};
};
void from_json(const json::Json& j, Task& t);
void to_json(json::OrderedJson& j, const Task& t);

// The argument of the bound AddNarrateTask; same fields and keys as Task.
using NarrateTaskInfo = Task;

// Decodes the first value of a push message's argument list, which must be raw JSON text. Missing,
// non-JSON and undecodable payloads are logged ("没有提供剪辑数据", "剪辑数据有误", "剪辑数据有误: …")
// and give nothing.
template <class T>
std::optional<T> decodePayload(const events::Args& args) {
  if (args.empty()) {
    log::line("没有提供剪辑数据");
    return std::nullopt;
  }
  const auto* raw = std::get_if<events::RawJson>(&args.front());
  if (raw == nullptr) {
    log::line("剪辑数据有误");
    return std::nullopt;
  }
  auto decoded = json::decode<T>(raw->text);
  if (!decoded) {
    log::println("剪辑数据有误:", decoded.error().message());
    return std::nullopt;
  }
  return std::move(*decoded);
}

}  // namespace mireval::narration
