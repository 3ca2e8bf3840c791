/*
 * Drives the lease functions from one background thread and from callers' threads, and sends the
 * resulting orders through the push hub. Connection events are queued as closures under the mutex;
 * the thread wakes for them or after a tick, runs them unlocked and then does its regular sweep.
 * What is held by whom lives in the store, not here, so order, cancel and admitReport go straight
 * to it without taking the mutex.
 */
#include "nodes/task_dispatch.hpp"

#include "base/log.hpp"
#include "contract/task_status.hpp"
#include "push/push_types.hpp"

namespace mireval::cloud {
namespace {

// Relayed messages are read within moments; a minute is plenty.
constexpr int64_t kRelayedKeptMs = 60'000;

json::OrderedJson clipOrder(const leases::Handout& handout) {
  json::OrderedJson data;
  data["id"] = handout.taskid;
  data["speek"] = handout.speek;
  return data;
}

}  // namespace

TaskDispatch::TaskDispatch(Database& db, PushHub& hub, PushRelay& relay, NodeSettings settings)
    : db_{db}, hub_{hub}, relay_{relay}, settings_{std::move(settings)} {
  // An instance of this name that ended without saying so left its connections behind; on a store of
  // one process, so did every other instance named in it.
  int64_t now = leases::nowMs();
  leases::forgetInstance(db_, hub_.instance(), now + settings_.limits.graceMs);
  // `now + 1` makes the sweep's "older than" test include rows stamped at this very millisecond.
  if (!db_.shared()) leases::forgetStaleInstances(db_, now + 1, now + settings_.limits.graceMs);
  // Comes after both clean-ups, which would delete this row again.
  leases::instanceAlive(db_, hub_.instance(), now);
  // Started last, when the members the loop uses are built and the old rows are gone.
  thread_ = std::thread([this] { loop(); });
}

TaskDispatch::~TaskDispatch() {
  stop();
}

void TaskDispatch::stop() {
  // Makes a second call do nothing, such as the destructor's after an explicit stop().
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock{mutex_};
    stopping_ = true;
    events_.clear();
  }
  wake_.notify_all();
  thread_.join();
  try {
    // Only after the join: a tick still running would write the instance's row again through
    // instanceAlive.
    leases::forgetInstance(db_, hub_.instance(), leases::nowMs() + settings_.limits.graceMs);
  } catch (const DatabaseError& e) {
    log::info("实例下线记录失败: {}", e.what());
  }
}

void TaskDispatch::enqueue(std::function<void()> event) {
  {
    std::lock_guard lock{mutex_};
    if (stopping_) return;
    events_.push_back(std::move(event));
  }
  wake_.notify_all();
}

void TaskDispatch::opened(const PushPeer& peer) {
  leases::connectionOpened(db_, peer, leases::nowMs());
  enqueue([this, peer] {
    send(leases::adoptTasks(db_, peer, leases::nowMs() + settings_.limits.leaseMs));
    handOut();
  });
}

void TaskDispatch::closed(const PushPeer& peer) {
  // The grace is counted from the moment the event runs on the dispatch thread, not from the
  // moment it was queued.
  enqueue([this, peer] { leases::connectionClosed(db_, peer.connection, leases::nowMs() + settings_.limits.graceMs); });
}

void TaskDispatch::heartbeat(const PushPeer& peer) {
  enqueue([this, peer] { leases::heartbeat(db_, peer.connection, leases::nowMs() + settings_.limits.leaseMs); });
}

void TaskDispatch::loop() {
  std::unique_lock lock{mutex_};
  while (!stopping_) {
    // The predicate also catches events queued while the lock was released below, so their wake-up
    // is not lost.
    wake_.wait_for(lock, std::chrono::milliseconds(settings_.tickMs), [this] { return stopping_ || !events_.empty(); });
    if (stopping_) break;
    // Taken out in one go so that the store work runs without the mutex and enqueue() does not
    // wait for it.
    auto events = std::move(events_);
    events_.clear();
    lock.unlock();
    try {
      for (auto& event : events) event();
      // Follows each batch of events too, so ticks can come closer together than `tickMs`.
      tick();
    } catch (const DatabaseError& e) {
      log::info("任务分发失败: {}", e.what());
    }
    lock.lock();
  }
}

void TaskDispatch::tick() {
  int64_t now = leases::nowMs();
  // First, so that this instance is fresh for the stale sweep and for the claim at the end of the
  // tick.
  leases::instanceAlive(db_, hub_.instance(), now);
  leases::forgetStaleInstances(db_, liveAfter(now), now + settings_.limits.graceMs);
  // Before handOut(), so that a task whose lease ran out can get a new node within the same tick.
  int64_t requeued = leases::requeueExpired(db_, now);
  if (requeued > 0) log::info("{}个任务的租约已过期，重新排队", requeued);
  handOut();
  relay_.prune(now - kRelayedKeptMs);
}

void TaskDispatch::handOut() {
  int64_t now = leases::nowMs();
  // Sent after the claim has returned, so the store already names the holder when the node's first
  // report arrives.
  send(leases::claim(db_, now, settings_.limits, liveAfter(now)));
}

void TaskDispatch::send(const std::vector<leases::Handout>& handouts) {
  for (const auto& handout : handouts) {
    log::info("任务[{}]交给连接 {}", handout.taskid, handout.connection);
    hub_.sendTo(handout.connection, PushType::ClipTask, clipOrder(handout));
  }
}

bool TaskDispatch::order(int64_t userid, int64_t taskid, bool speek) {
  int64_t now = leases::nowMs();
  if (auto held = leases::order(db_, userid, taskid, speek, now, settings_.limits, liveAfter(now))) {
    send({*held});
    return true;
  }
  // Claims from the whole queue, so older tasks may go out along with this one, or instead of it.
  // False then means that the task stays queued for a later round.
  auto handouts = leases::claim(db_, now, settings_.limits, liveAfter(now));
  send(handouts);
  return std::ranges::any_of(handouts, [&](const leases::Handout& h) { return h.taskid == taskid; });
}

leases::Verdict TaskDispatch::admitReport(int64_t taskid, const std::string& session, std::string_view status) {
  auto verdict = leases::admitReport(db_, taskid, session, status, leases::nowMs() + settings_.limits.leaseMs);
  if (verdict == leases::Verdict::Accepted && contract::isFinalName(status)) {
    // Left to the dispatch thread because the caller is still inside the transaction that records
    // the status.
    enqueue([this] { handOut(); });  // the node has room for another
  }
  return verdict;
}

void TaskDispatch::cancel(int64_t userid, int64_t taskid) {
  json::OrderedJson data;
  data["id"] = taskid;
  // A task that went back to the queue has no connection on its lease, so its cancel goes to the
  // account as a whole.
  if (auto holder = leases::holderConnection(db_, taskid))
    hub_.sendTo(*holder, PushType::CancelTask, data);
  else
    hub_.send(userid, PushType::CancelTask, data);
}

bool TaskDispatch::withdraw(int64_t taskid) {
  return leases::withdraw(db_, taskid);
}

}  // namespace mireval::cloud
