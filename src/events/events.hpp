// The backend's typed emitters for the events it sends to the page ("msgEvent", "parseVideo",
// "mergeVideo", "subtitleBandProgress") and their payload records. Callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "events/event_bus.hpp"

namespace mireval::events {

// Progress of a material import (status 1 step, 2 finished, 3 failed). `percent` (0–100, omitted when
// unknown) is how far the current step has come, for the steps that can tell: compressing, uploading.
struct ParseVideoProgress {
  int64_t id{0};
  int status{0};
  std::string msg;
  std::optional<int> percent;
};
void to_json(json::Json& j, const ParseVideoProgress& e);

// Progress of a video merge (status 0 started, 2 step, 3 finished, -1 failed).
struct MergeVideoProgress {
  int status{0};
  std::string msg;
};
void to_json(json::Json& j, const MergeVideoProgress& e);

// Progress of the subtitle-band detection of one video: the share of its pictures looked at, 0–100.
struct SubtitleBandProgress {
  std::string path;
  int percent{0};
};
void to_json(json::Json& j, const SubtitleBandProgress& e);

class Events {
 public:
  explicit Events(EventBus& bus) : bus_{bus} {}

  void MsgEvent(const std::string& message);
  void ParseVideoEvent(int64_t materialId, int status, const std::string& message,
                       std::optional<int> percent = std::nullopt);
  void MergeVideoEvent(int status, const std::string& message);
  void SubtitleBandProgressEvent(const std::string& path, int percent);

  EventBus& bus() { return bus_; }

 private:
  EventBus& bus_;
};

}  // namespace mireval::events
