/*
 * Lists, adds, reorders, changes and deletes the segments of a task's storyboard. The edits first
 * establish that the task or segment belongs to the caller, then pass refusalToEdit, which turns
 * them away while the storyboard is being generated. Input is checked in full before the first
 * write, so a refused request leaves the rows as they were. Order is kept in the seq column, which
 * addSegment and sortSegments set.
 */
#include "api/storyboard.hpp"

#include <cmath>
#include <set>

#include "contract/task_status.hpp"
#include "store/records.hpp"
#include "store/task_store.hpp"

namespace mireval::cloud {
namespace {

// The caller's task, or the answer that refuses the edit.
std::optional<Envelope> refusalToEdit(Services& s, int64_t userid, int64_t taskid) {
  auto task = findTask(s.db, userid, taskid);
  if (!task) return envelope::failed("任务不存在");
  // Only Gening blocks an edit. A status text that is not recognised yields an empty optional,
  // which does not equal it, so editing stays possible.
  if (contract::taskStatusNamed(task->text("status")) == contract::TaskStatus::Gening)
    return envelope::failed("分镜生成中，请稍后再试");
  return std::nullopt;
}

// The caller's segment, or nothing.
std::optional<Row> findSegment(Database& db, int64_t userid, int64_t id) {
  // Segments carry their own userid, written by addSegment, so ownership is tested without a join
  // to tasks.
  auto rows = db.query("SELECT * FROM segments WHERE id = ? AND userid = ?", {id, userid});
  if (rows.empty()) return std::nullopt;
  return std::move(rows[0]);
}

Envelope segmentList(Services& s, const ApiCall& call) {
  int64_t taskid = call.get<int64_t>("id");
  if (!findTask(s.db, call.caller.accountId, taskid)) return envelope::failed("任务不存在");
  json::OrderedJson items = json::OrderedJson::array();
  for (const Row& row : segmentsOf(s.db, taskid)) items.push_back(segmentRecord(row));
  int64_t total = static_cast<int64_t>(items.size());
  return envelope::page(std::move(items), total);
}

Envelope addSegment(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  int64_t taskid = call.get<int64_t>("id");
  if (auto refusal = refusalToEdit(s, userid, taskid)) return *refusal;
  // Reading the next number and inserting belong in one transaction: apart, two additions at once
  // could take the same seq.
  int64_t id = s.db.transaction([&] {
    // A task without segments has a NULL maximum, which COALESCE turns into 0. With seq values 0,
    // 1 and 4 the new segment gets 5, so gaps left by deletions do no harm.
    int64_t next =
        s.db.query("SELECT COALESCE(MAX(seq) + 1, 0) AS n FROM segments WHERE taskid = ?", {taskid})[0].integer("n");
    return s.db.insert("INSERT INTO segments (taskid, userid, seq) VALUES (?, ?, ?)", {taskid, userid, next});
  });
  json::OrderedJson data;
  data["id"] = id;
  Envelope answer = envelope::withData(std::move(data), "新增分镜成功");
  answer.id = id;
  return answer;
}

Envelope sortSegments(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  int64_t taskid = call.get<int64_t>("taskid");
  if (auto refusal = refusalToEdit(s, userid, taskid)) return *refusal;
  json::Json order = call.body.value("segments", json::Json());
  if (!order.is_array()) return envelope::failed("请求参数错误: segments");
  // Ownership of the task does not prove that the listed ids are part of it, so each id is looked
  // up in the task's own set.
  std::set<int64_t> own;
  for (const Row& row : segmentsOf(s.db, taskid)) own.insert(row.integer("id"));
  std::vector<std::pair<int64_t, int64_t>> moves;
  for (const auto& item : order) {
    int64_t id = 0, sort = 0;
    json::field(item, "id", id);
    json::field(item, "sort", sort);
    if (!own.contains(id)) return envelope::failed("分镜不存在");
    // Moves are collected first and written later. An unknown id anywhere in the list thus refuses
    // the whole request before a single row changes. Segments that are not listed keep their seq.
    moves.emplace_back(id, sort);
  }
  s.db.transaction([&] {
    for (const auto& [id, sort] : moves) s.db.execute("UPDATE segments SET seq = ? WHERE id = ?", {sort, id});
  });
  return envelope::ok("排序更新成功");
}

std::optional<std::string> invalidSegment(double start, double end, int64_t ost, const std::string& narration) {
  // The finite test is needed besides the comparisons: those are all false for NaN, which would
  // otherwise pass as a valid time. Equal times are refused as well, so a segment from 2.0 to 2.0
  // fails.
  if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end <= start) {
    return "时间格式不正确，请检查开始与结束时间";
  }
  if (ost != 0 && ost != 1) return "原声标记错误";
  // Blank narration is refused only for ost 0; a segment with ost 1 may go without text.
  if (ost == 0 && narration.find_first_not_of(" \t\r\n") == std::string::npos) return "解说内容不能为空";
  return std::nullopt;
}

Envelope updateSegment(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  auto segment = findSegment(s.db, userid, call.get<int64_t>("id"));
  if (!segment) return envelope::failed("分镜不存在");
  // The task id comes from the stored segment and not from the request, so the status checked is
  // that of the task the segment really belongs to.
  if (auto refusal = refusalToEdit(s, userid, segment->integer("taskid"))) return *refusal;
  auto start = call.get<double>("start");
  auto end = call.get<double>("end");
  auto ost = call.get<int64_t>("ost");
  auto narration = call.get<std::string>("narration");
  if (auto invalid = invalidSegment(start, end, ost, narration)) return envelope::failed(*invalid);
  // Speech recorded for other words no longer fits the segment: it is made again at the next synthesis.
  std::string speechdir = narration == segment->text("narration") ? call.get<std::string>("speechdir") : "";
  // "end" is quoted because END is an SQL keyword. The duration is rounded to whole units while
  // start and end keep their fractions: 1.2 to 4.8 is stored as 4, and 2.0 to 2.4 as 0.
  s.db.execute(
      "UPDATE segments SET start = ?, \"end\" = ?, ost = ?, narration = ?, speechdir = ?, duration = ? "
      "WHERE id = ?",
      {start, end, ost, narration, speechdir, static_cast<int64_t>(std::llround(end - start)), segment->integer("id")});
  return envelope::ok("保存成功");
}

Envelope deleteSegment(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  auto segment = findSegment(s.db, userid, call.get<int64_t>("id"));
  if (!segment) return envelope::failed("分镜不存在");
  if (auto refusal = refusalToEdit(s, userid, segment->integer("taskid"))) return *refusal;
  // The remaining segments are not renumbered; their relative order stays the same.
  s.db.execute("DELETE FROM segments WHERE id = ?", {segment->integer("id")});
  return envelope::ok("删除成功");
}

}  // namespace

void registerStoryboard(Router& router, Services& s) {
  static constexpr AreaRoute routes[] = {
      {"/aigc/narrate/segmentlist", segmentList},  {"/aigc/narrate/addsegment", addSegment},
      {"/aigc/narrate/sortsegment", sortSegments}, {"/aigc/narrate/segmentupdate", updateSegment},
      {"/aigc/narrate/segmentdel", deleteSegment},
  };
  addRoutes(router, s, routes);
}

}  // namespace mireval::cloud
