#include "events/events.hpp"

namespace mireval::events {

void to_json(json::Json& j, const ParseVideoProgress& e) { j = {{"id", e.id}, {"status", e.status}, {"msg", e.msg}}; }

void to_json(json::Json& j, const MergeVideoProgress& e) { j = {{"status", e.status}, {"msg", e.msg}}; }

void Events::MsgEvent(const std::string& message) { bus_.emit(Event::MsgEvent, {json::Json(message)}); }

void Events::ParseVideoEvent(int64_t materialId, int status, const std::string& message) {
  bus_.emit(Event::ParseVideo, {json::Json(ParseVideoProgress{materialId, status, message})});
}

void Events::MergeVideoEvent(int status, const std::string& message) {
  bus_.emit(Event::MergeVideo, {json::Json(MergeVideoProgress{status, message})});
}

}  // namespace mireval::events
