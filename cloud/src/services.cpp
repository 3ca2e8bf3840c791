/*
 * Reads a task afresh for its owner before pushing it, sending nothing if none is found, and
 * reports a dispatch order as 0 or 1.
 */
#include "services.hpp"

#include "push/push_types.hpp"
#include "store/task_store.hpp"

namespace mireval::cloud {

void announceTask(Services& s, int64_t userid, int64_t taskid) {
  auto task = findTask(s.db, userid, taskid);
  if (task) s.hub.send(userid, PushType::ChangeNarrateTask, taskRecord(s.db, *task));
}

size_t sendClipTask(Services& s, int64_t userid, int64_t taskid, bool speek) {
  return s.dispatch.order(userid, taskid, speek) ? 1 : 0;
}

}  // namespace mireval::cloud
