#include "events/events.hpp"

namespace mireval::events {

void to_json(json::Json& j, const E& e) { j = {{"id", e.id}, {"status", e.status}, {"msg", e.msg}}; }

void to_json(json::Json& j, const struct MergeVideoEvent& e) { j = {{"status", e.status}, {"msg", e.msg}}; }

void Events::MsgEvent(const std::string& message) { bus_.emit("msgEvent", {json::Json(message)}); }

void Events::ParseVideoEvent(int64_t materialId, int status, const std::string& message) {
  bus_.emit("parseVideo", {json::Json(E{materialId, status, message})});
}

void Events::MergeVideoEvent(int status, const std::string& message) {
  bus_.emit("mergeVideo", {json::Json(events::MergeVideoEvent{status, message})});
}

}  // namespace mireval::events
