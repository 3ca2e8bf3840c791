// Narration tasks and their segments as stored, and the shapes the client reads them in: the task
// record (with its material as "video") and the bundle {"task", "segment", "voice"} of "gettask".
// The task form's fields are kept in one JSON column so that the page's extra keys survive unchanged;
// they are normalised to the types the client decodes (a wrong type throws json::TypeError).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "store/database.hpp"

namespace mireval::cloud {

struct SegmentDraft {
  std::string narration;
  int64_t ost{0};
  double start{0};
  double end{0};
};

// The form fields of `body` laid over `base` (the stored fields, or {} for a new task with defaults).
json::Json mergeTaskFields(const json::Json& base, const json::Json& body);
json::Json newTaskFields(const json::Json& body);

int64_t createTask(Database& db, int64_t userid, int64_t videoid, const json::Json& fields);
void updateTask(Database& db, int64_t id, int64_t videoid, const json::Json& fields);
std::optional<Row> findTask(Database& db, int64_t userid, int64_t id);
json::Json fieldsOf(const Row& task);
void setTaskStatus(Database& db, int64_t id, const std::string& status, const std::string& message);

// Replaces the storyboard; returns the new segment ids in order.
std::vector<int64_t> replaceSegments(Database& db, int64_t taskid, int64_t userid,
                                     const std::vector<SegmentDraft>& segments);
std::vector<Row> segmentsOf(Database& db, int64_t taskid);

json::OrderedJson taskRecord(Database& db, const Row& task);
json::OrderedJson bundleOf(Database& db, const Row& task);

}  // namespace mireval::cloud
