/*
 * Creates, lists, re-clips, stops and deletes an account's narration tasks, and records the
 * progress that clipping nodes report on them. A single task is looked up together with the
 * caller's account, so another account's id gets the same refusal as a missing one. A submitted
 * form is checked, stored and then handed to the script writer, while clipping orders leave
 * through sendClipTask and cancels through the dispatcher. The status text in the tasks row ties
 * the handlers together: it decides what reclip and stopTask accept and which tasks count as
 * pending. A new status is stored before the owner is told of it.
 */
#include "api/narration.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "contract/task_status.hpp"
#include "store/material_store.hpp"
#include "api/models.hpp"
#include "store/records.hpp"
#include "writing/script_writer.hpp"
#include "store/secrets.hpp"
#include "nodes/task_dispatch.hpp"
#include "store/task_store.hpp"

namespace mireval::cloud {
namespace {

using contract::TaskStatus;

constexpr int64_t kTargetFinishedVideo = 1;
// Type 1 has the storyboard written again, type 2 keeps the segments but drops their recorded
// speech, and type 3 clips again with the speech already there.
constexpr int64_t kReclipStoryboard = 1;
constexpr int64_t kReclipSpeech = 2;
constexpr int64_t kReclipClipOnly = 3;

// Tasks with this target are skipped by pendingTasks, so they are neither counted nor started in
// bulk; reclip still accepts them.
constexpr int64_t kTargetManual = 2;

// A storyboard written and its clipping not finished.
constexpr TaskStatus kPendingStatuses[] = {TaskStatus::Genok,   TaskStatus::Clip,     TaskStatus::VoiceOk,
                                           TaskStatus::Editing, TaskStatus::Compound, TaskStatus::ExportDraft};

// Tasks in a pending status, leaving out those the user adjusts by hand (the target is read from the
// form here: JSON functions differ between the engines).
std::vector<int64_t> pendingTasks(Services& s, int64_t userid) {
  std::string sql = "SELECT id, fields FROM tasks WHERE userid = ? AND status IN (";
  std::vector<SqlValue> params{userid};
  for (TaskStatus status : kPendingStatuses) {
    // params already holds the userid, so size 1 marks the first status, which takes no comma. The
    // six statuses give "?, ?, ?, ?, ?, ?", with the values bound in the same order.
    sql += params.size() == 1 ? "?" : ", ?";
    params.emplace_back(contract::wireText(status));
  }
  sql += ") ORDER BY id";
  std::vector<int64_t> ids;
  for (const Row& task : s.db.query(sql, params)) {
    // A form without a target reads as 0 and is therefore kept.
    if (fieldsOf(task).value("target", int64_t{0}) != kTargetManual) ids.push_back(task.integer("id"));
  }
  return ids;
}

Envelope taskMissing() {
  return envelope::failed("任务不存在");
}

void sendCancel(Services& s, int64_t userid, int64_t taskid) {
  s.dispatch.cancel(userid, taskid);
}

// Every earlier task named as a reference must be one of the caller's.
bool ownsReferences(Services& s, int64_t userid, const std::string& referenceJson) {
  // An absent reference and an empty array both pass. Text that does not parse is not an array and
  // fails, as does a single id that is no integer or belongs to another account.
  if (referenceJson.empty()) return true;
  auto ids = json::Json::parse(referenceJson, nullptr, false);
  if (!ids.is_array()) return false;
  return std::ranges::all_of(ids, [&](const json::Json& id) {
    return id.is_number_integer() && findTask(s.db, userid, id.get<int64_t>()).has_value();
  });
}

bool namesClone(const json::Json& fields) {
  // voicedeploy is JSON text held inside the form's own JSON, so it needs a second parse.
  // Unreadable text becomes a discarded value, fails is_object and counts as naming no clone.
  auto deploy = json::Json::parse(fields.value("voicedeploy", std::string{}), nullptr, false);
  return deploy.is_object() && deploy.value("clone_name", json::Json()).is_string() &&
         !deploy["clone_name"].get<std::string>().empty();
}

// What the creation dialog checks, checked again here for requests that come from elsewhere.
std::optional<std::string> refusalOfForm(Services& s, int64_t userid, const json::Json& fields) {
  // Model id 0 stands for no model chosen and skips the existence check. The first check that
  // fails supplies the answer.
  int64_t modelId = fields.value("modelid", int64_t{0});
  if (modelId != 0 && !modelExists(s.db, modelId)) return "模型不存在";
  if (auto refusal = refusalOfChannels(s.db, modelId, fields.value("channel", std::string{}))) return refusal;
  if (!ownsReferences(s, userid, fields.value("reference", std::string{}))) return "参考任务不存在";
  if (fields.value("voicetype", int64_t{0}) == 2 && !namesClone(fields)) return "请选择克隆音色音频";
  return std::nullopt;
}

Envelope addTask(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  int64_t id = call.get<int64_t>("id");
  int64_t videoid = call.get<int64_t>("videoid");
  json::Json fields;
  // A positive id edits that task by merging the request into its stored form; any other id
  // creates a new task. Both ways end in the same checks, so nothing is written until the merged
  // or new form has passed them.
  if (id > 0) {
    auto task = findTask(s.db, userid, id);
    if (!task) return taskMissing();
    // An edit that does not mention the material keeps the task's present one, which is still
    // checked below.
    if (!call.has("videoid")) videoid = task->integer("videoid");
    fields = mergeTaskFields(fieldsOf(*task), call.body);
  } else {
    fields = newTaskFields(call.body);
  }
  if (!findMaterial(s.db, userid, videoid)) return envelope::failed("素材不存在");
  if (auto refusal = refusalOfForm(s, userid, fields)) return envelope::failed(*refusal);
  if (id > 0)
    updateTask(s.db, id, videoid, fields);
  else
    id = createTask(s.db, userid, videoid, fields);
  // The writer starts after the row is stored, since it is given only the task's id and not the
  // form. The last argument is true for target 1, the value reclip passes when it has a storyboard
  // rewritten.
  startScriptWriter(s, userid, id, fields.value("target", int64_t{0}) == kTargetFinishedVideo);
  Envelope answer = envelope::withData(taskRecord(s.db, *findTask(s.db, userid, id)), "提交成功");
  answer.id = id;
  return answer;
}

Envelope taskList(Services& s, const ApiCall& call) {
  Paging paging = pagingOf(call);
  int64_t videoid = call.get<int64_t>("videoid");
  // The list's status filter is a status text; any other value filters nothing.
  json::Json statusValue = call.body.value("status", json::Json());
  std::string status = statusValue.is_string() ? statusValue.get<std::string>() : "";
  std::string keyword = call.get<std::string>("keyword");
  std::string like = "%" + keyword + "%";
  // Each optional filter binds its value twice: once to test for "no filter", once to compare.
  // With videoid 0 the first test holds and every material matches; with videoid 7 only that
  // material's tasks do. The keyword is searched for anywhere in the stored form text.
  auto page = queryPage(
      s.db, "tasks", "userid = ? AND (? = 0 OR videoid = ?) AND (? = '' OR status = ?) AND (? = '' OR fields LIKE ?)",
      {call.caller.accountId, videoid, videoid, status, status, keyword, like}, "id DESC", paging);
  json::OrderedJson items = json::OrderedJson::array();
  for (const Row& row : page.rows) items.push_back(taskRecord(s.db, row));
  return envelope::page(std::move(items), page.total);
}

Envelope getTask(Services& s, const ApiCall& call) {
  auto task = findTask(s.db, call.caller.accountId, call.get<int64_t>("id"));
  if (!task) return taskMissing();
  return envelope::withData(bundleOf(s.db, *task));
}

Envelope reclip(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  auto task = findTask(s.db, userid, call.get<int64_t>("id"));
  if (!task) return taskMissing();
  int64_t id = task->integer("id");
  int64_t type = call.get<int64_t>("type");
  if (type != kReclipStoryboard && type != kReclipSpeech && type != kReclipClipOnly) {
    return envelope::failed("重新剪辑类型错误");
  }
  // A storyboard still being written must not be clipped or started a second time.
  if (contract::taskStatusNamed(task->text("status")) == TaskStatus::Gening) {
    return envelope::failed("分镜生成中，请稍后再试");
  }
  s.db.execute("UPDATE tasks SET path = '' WHERE id = ?", {id});
  if (type == kReclipStoryboard) {
    startScriptWriter(s, userid, id, true);
    return envelope::ok("已重新生成分镜");
  }
  if (segmentsOf(s.db, id).empty()) return envelope::failed("请先生成分镜");
  // Only type 2 clears the recordings, and it also tells the client through the last argument of
  // sendClipTask that speech is wanted.
  if (type == kReclipSpeech) s.db.execute("UPDATE segments SET speechdir = '' WHERE taskid = ?", {id});
  // The waiting status is stored before the order goes out. The other way round, a quick first
  // report from a client could be overwritten with Init.
  setTaskStatus(s.db, id, contract::wireText(TaskStatus::Init), "等待剪辑");
  announceTask(s, userid, id);
  // Zero deliveries is not a failure: the answer stays ok and only its text says that no client
  // was online.
  size_t delivered = sendClipTask(s, userid, id, type == kReclipSpeech);
  return envelope::ok(delivered ? "已提交重新剪辑" : "已提交重新剪辑，客户端未在线");
}

Envelope stopTask(Services& s, const ApiCall& call) {
  auto task = findTask(s.db, call.caller.accountId, call.get<int64_t>("id"));
  if (!task) return taskMissing();
  int64_t id = task->integer("id");
  // An unknown status text gives an empty optional. It is then neither final nor equal to Init or
  // Gening, so the task can still be stopped.
  auto status = contract::taskStatusNamed(task->text("status"));
  if (status && contract::isFinal(*status)) return envelope::failed("任务已结束");
  // Tasks not yet on a client stop here; a client that runs one reports FAIL itself when cancelled.
  bool waiting = s.dispatch.withdraw(id);
  // The task is failed here if the dispatcher still held it back or if its status is Init or
  // Gening. A task in Editing, for example, keeps its status until its client reports.
  if (waiting || status == TaskStatus::Init || status == TaskStatus::Gening) {
    setTaskStatus(s.db, id, contract::wireText(TaskStatus::Fail), "任务已停止");
    announceTask(s, call.caller.accountId, id);
  }
  // A withdrawn task has no client to cancel. In the other cases the cancel is sent even when the
  // task was failed just above.
  if (!waiting) sendCancel(s, call.caller.accountId, id);
  return envelope::ok("已发送停止指令");
}

Envelope deleteTask(Services& s, const ApiCall& call) {
  int64_t id = call.get<int64_t>("id");
  if (!findTask(s.db, call.caller.accountId, id)) return taskMissing();
  // A client still clipping the task stops instead of reporting on a task that is gone; its holder is
  // known only while the task exists.
  sendCancel(s, call.caller.accountId, id);
  // A count of zero means the row went away after the lookup, so the caller is told that the task
  // is missing.
  if (!s.db.execute("DELETE FROM tasks WHERE id = ? AND userid = ?", {id, call.caller.accountId})) return taskMissing();
  return envelope::ok("删除任务成功");
}

// Counts through pendingTasks, the same selection startAllClipping works on, so both agree on what
// is waiting.
Envelope clippingCount(Services& s, const ApiCall& call) {
  json::OrderedJson data;
  data["count"] = pendingTasks(s, call.caller.accountId).size();
  return envelope::withData(std::move(data));
}

// Speech is needed again when any narration segment has none recorded.
bool needsSpeech(Services& s, int64_t taskid) {
  for (const Row& segment : segmentsOf(s.db, taskid)) {
    // Segments with ost 1 or without narration never need speech. One with ost 0, a text and an
    // empty speechdir makes the answer true, which is the state updateSegment leaves after the
    // words were changed.
    if (segment.integer("ost") != 1 && !segment.text("narration").empty() && segment.text("speechdir").empty()) {
      return true;
    }
  }
  return false;
}

Envelope startAllClipping(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  int64_t started = 0;
  for (int64_t id : pendingTasks(s, userid)) {
    sendClipTask(s, userid, id, needsSpeech(s, id));
    // Counts the orders issued, whether or not a client was there to receive them.
    ++started;
  }
  json::OrderedJson data;
  data["started"] = started;
  return envelope::withData(std::move(data), "已启动");
}

Envelope pushTaskStatus(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  auto task = findTask(s.db, userid, call.get<int64_t>("taskid"));
  if (!task) return taskMissing();
  auto text = call.get<std::string>("status");
  if (text.empty()) return envelope::failed("任务状态不能为空");
  auto status = contract::taskStatusNamed(text);
  if (!status) return envelope::failed("未知的任务状态: " + text);
  int64_t id = task->integer("id");
  // Only the node holding the task may report on it: one that lost it (its connection or its lease ran
  // out, and another node took the task over) must not overwrite the new holder's state.
  bool recorded = s.db.transaction([&] {
    // The admission and the writes share one transaction, so that the holder cannot change between
    // the check and the update. The node is identified by the digest of the token it called with.
    if (s.dispatch.admitReport(id, secrets::digest(call.caller.token), text) == leases::Verdict::Refused) {
      return false;
    }
    setTaskStatus(s.db, id, text, call.get<std::string>("message"));
    // A report without a path leaves the stored one alone, while an empty path sent on purpose
    // clears it.
    if (call.has("path")) s.db.execute("UPDATE tasks SET path = ? WHERE id = ?", {call.get<std::string>("path"), id});
    return true;
  });
  if (!recorded) {
    log::info("任务[{}]的状态 {} 来自已失去该任务的节点，不予记录", id, text);
    return envelope::failed("任务已交给其他节点");
  }
  if (contract::isFinal(*status)) log::info("任务[{}]结束: {}", id, text);
  // Announced only once the transaction is over, so the owner never hears of a report that was
  // refused.
  announceTask(s, userid, id);
  return envelope::ok("更新成功");
}

Envelope updateVoicePath(Services& s, const ApiCall& call) {
  auto task = findTask(s.db, call.caller.accountId, call.get<int64_t>("taskid"));
  if (!task) return taskMissing();
  json::Json segments = call.body.value("segment", json::Json::array());
  if (!segments.is_array()) return envelope::failed("请求参数错误: segment");
  s.db.transaction([&] {
    for (const auto& segment : segments) {
      int64_t segmentId = 0;
      std::string path;
      json::field(segment, "id", segmentId);
      json::field(segment, "path", path);
      // The taskid condition keeps the update within the caller's task: a segment id from
      // elsewhere matches no row and changes nothing.
      s.db.execute("UPDATE segments SET speechdir = ? WHERE id = ? AND taskid = ?",
                   {path, segmentId, task->integer("id")});
    }
  });
  return envelope::ok("更新成功");
}

}  // namespace

void registerNarration(Router& router, Services& s) {
  static constexpr AreaRoute routes[] = {
      {"/aigc/narrate/addtask", addTask},
      {"/aigc/narrate/tasklist", taskList},
      {"/aigc/narrate/gettask", getTask},
      {"/aigc/narrate/reclip", reclip},
      {"/aigc/narrate/stoptask", stopTask},
      {"/aigc/narrate/deltask", deleteTask},
      {"/aigc/narrate/clippingcount", clippingCount},
      {"/aigc/narrate/startallclipping", startAllClipping},
      {"/aigc/narrate/pushtaskstatus", pushTaskStatus},
      {"/aigc/narrate/updatevoicepath", updateVoicePath},
  };
  addRoutes(router, s, routes);
}

}  // namespace mireval::cloud
