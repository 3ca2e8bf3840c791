/*
 * Carries one task's storyboard from the request to its stored result. startScriptWriter sets the
 * status and announces it on the caller's thread, then posts writeScript, which reads the task
 * again, gathers its film, picks a writer and stores the segments. Both outcomes, GENOK and FAIL,
 * go through finishWriting, whose conditional UPDATE settles a race with a stop: when no row
 * matches, nothing is announced or sent on.
 */
#include "writing/script_writer.hpp"

#include "base/log.hpp"
#include "contract/task_status.hpp"
#include "store/task_store.hpp"
#include "writing/task_writing.hpp"
#include "writing/writer_chain.hpp"

namespace mireval::cloud {
namespace {

constexpr const char* kWritten = "分镜生成完成";

using contract::TaskStatus;

// Moves a task still GENING to `status`; false when it left GENING meanwhile (stopped).
bool finishWriting(Services& s, int64_t taskid, TaskStatus status, const std::string& message) {
  return s.db.execute("UPDATE tasks SET status = ?, message = ? WHERE id = ? AND status = ?",
                      {contract::wireText(status), message, taskid, contract::wireText(TaskStatus::Gening)}) != 0;
}

void writeScript(Services& s, int64_t userid, int64_t taskid, bool clipAfter) {
  if (s.stopping->sleepFor(std::chrono::milliseconds(s.settings.scriptDelayMs))) return;
  auto task = findTask(s.db, userid, taskid);
  if (!task) return;  // deleted meanwhile
  auto film = writing::filmOf(s, userid, task->integer("videoid"));
  if (!film) {
    if (finishWriting(s, taskid, TaskStatus::Fail, "无法获取素材时长，请先解析素材")) announceTask(s, userid, taskid);
    return;
  }
  json::Json fields = fieldsOf(*task);
  auto writer = writing::writerFor(s.settings.config, fields.value("modelid", int64_t{0}),
                                   fields.value("channel", std::string{}));
  auto board = writer->storyboard(*film, writing::writingOptionsOf(fields), s.stopping);
  if (!board) {
    // Cancellation is not a failure of the writing, so the status stays untouched and nothing is
    // announced.
    if (errors::isCanceled(board.error())) return;
    log::info("任务[{}]分镜生成失败：{}", taskid, board.error().message());
    if (finishWriting(s, taskid, TaskStatus::Fail, board.error().message())) announceTask(s, userid, taskid);
    return;
  }
  // Segments go in before the status turns GENOK, so whoever reacts to GENOK finds the new ones.
  replaceSegments(s.db, taskid, userid, board->segments);
  // A task stopped while its script was being written stays stopped and is not sent for clipping.
  if (!finishWriting(s, taskid, TaskStatus::Genok, board->message.empty() ? kWritten : board->message)) return;
  log::info("任务[{}]分镜生成完成，共{}段", taskid, board->segments.size());
  announceTask(s, userid, taskid);
  if (clipAfter) sendClipTask(s, userid, taskid, true);
}

}  // namespace

void startScriptWriter(Services& s, int64_t userid, int64_t taskid, bool clipAfter) {
  // GENING must be stored before the job is posted, since finishWriting matches no other status.
  setTaskStatus(s.db, taskid, contract::wireText(TaskStatus::Gening), "分镜生成中");
  announceTask(s, userid, taskid);
  // The job holds `s` by reference, so Services must outlive it; the ids are copied.
  s.jobs.post([&s, userid, taskid, clipAfter] { writeScript(s, userid, taskid, clipAfter); });
}

}  // namespace mireval::cloud
