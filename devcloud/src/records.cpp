/*
 * Turns database rows into the JSON records that clients receive, and reads paging and the clock
 * for the handlers. Columns are copied one by one, so a new column reaches clients once it is
 * added here. OrderedJson writes keys in the order of assignment.
 */
#include "records.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <fmt/chrono.h>

namespace mireval::devcloud {

json::OrderedJson materialRecord(const Row& m) {
  json::OrderedJson j;
  j["id"] = m.integer("id");
  j["userid"] = m.integer("userid");
  j["type"] = m.integer("type");
  j["remarks"] = m.text("remarks");
  j["path"] = m.text("path");
  j["classid"] = m.integer("classid");
  j["status"] = m.integer("status");
  j["parsestatus"] = m.integer("parsestatus");
  j["parsedata"] = m.text("parsedata");
  j["parsename"] = m.text("parsename");
  j["parseurl"] = m.text("parseurl");
  j["duration"] = m.real("duration");
  j["created_at"] = m.text("created_at");
  return j;
}

json::OrderedJson segmentRecord(const Row& s) {
  json::OrderedJson j;
  j["id"] = s.integer("id");
  j["userid"] = s.integer("userid");
  j["taskid"] = s.integer("taskid");
  j["narration"] = s.text("narration");
  // A segment's duration is read as an integer, while its start and end are reals.
  j["duration"] = s.integer("duration");
  j["speech"] = s.text("speech");
  j["speechdir"] = s.text("speechdir");
  j["ost"] = s.integer("ost");
  j["start"] = s.real("start");
  j["end"] = s.real("end");
  return j;
}

json::OrderedJson voiceRecord(const Row& v) {
  json::OrderedJson j;
  j["id"] = v.integer("id");
  j["pt"] = v.integer("pt");
  j["model"] = v.text("model");
  j["name"] = v.text("name");
  j["voice"] = v.text("voice");
  j["emotion"] = v.text("emotion");
  j["demo"] = v.text("demo");
  return j;
}

json::OrderedJson cloneRecord(const Row& c) {
  json::OrderedJson j;
  j["id"] = c.integer("id");
  j["name"] = c.text("name");
  j["local_path"] = c.text("local_path");
  j["clone_file_name"] = c.text("clone_file_name");
  j["created_at"] = c.text("created_at");
  return j;
}

Paging pagingOf(const ApiCall& call) {
  // A page below 1 counts as 1. A size of zero or less becomes 10 and one above 1000 becomes 1000,
  // so page 3 with size 20 gives limit 20 and offset 40.
  int64_t page = std::max<int64_t>(1, call.get<int64_t>("page"));
  int64_t size = call.get<int64_t>("size");
  size = size <= 0 ? 10 : std::min<int64_t>(size, 1000);
  return Paging{.limit = size, .offset = (page - 1) * size};
}

std::string nowText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own buffer, so threads do not share a result as they would with
  // localtime.
  localtime_r(&now, &local);
  return fmt::format("{:%Y-%m-%d %H:%M:%S}", local);
}

int64_t nowUnix() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace mireval::devcloud
