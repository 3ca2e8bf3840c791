/*
 * Packs the arguments of a typed progress call into its payload record, turns that into JSON
 * through the to_json overloads here, and emits it on the bus as a one-element argument list.
 */
#include "events/events.hpp"

namespace mireval::events {

void to_json(json::Json& j, const ParseVideoProgress& e) {
  j = {{"id", e.id}, {"status", e.status}, {"msg", e.msg}};
  // An unknown percent leaves the key out instead of writing null or 0, so 0 still means a step
  // that has just begun.
  if (e.percent) j["percent"] = *e.percent;
}

void to_json(json::Json& j, const MergeVideoProgress& e) {
  j = {{"status", e.status}, {"msg", e.msg}};
}

void to_json(json::Json& j, const SubtitleBandProgress& e) {
  j = {{"path", e.path}, {"percent", e.percent}};
}

void Events::MsgEvent(const std::string& message) {
  bus_.emit(contract::Event::MsgEvent, {json::Json(message)});
}

void Events::ParseVideoEvent(int64_t materialId, int status, const std::string& message, std::optional<int> percent) {
  bus_.emit(contract::Event::ParseVideo, {json::Json(ParseVideoProgress{materialId, status, message, percent})});
}

void Events::MergeVideoEvent(int status, const std::string& message) {
  bus_.emit(contract::Event::MergeVideo, {json::Json(MergeVideoProgress{status, message})});
}

void Events::SubtitleBandProgressEvent(const std::string& path, int percent) {
  bus_.emit(contract::Event::SubtitleBandProgress, {json::Json(SubtitleBandProgress{path, percent})});
}

}  // namespace mireval::events
