// Hands narration tasks to render nodes: one "clipTask" to one connection of the account, never to all
// (task_leases.hpp keeps who holds what). Runs a thread of its own that keeps this instance marked
// alive, returns the tasks of lost nodes and instances to the queue, and hands queued tasks out; the
// push channel's connection events are handled on that thread too, in the order they happened, so that
// network threads never wait on the store.
//
// Thread-safe. The store, the hub and the relay must outlive it. Its thread reaches the hub and through it
// the push connections, so stop() it before they go; destroying it stops it too.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "store/database.hpp"
#include "nodes/node_settings.hpp"
#include "push/push_hub.hpp"
#include "push/push_relay.hpp"
#include "nodes/task_leases.hpp"

namespace mireval::cloud {

class TaskDispatch {
 public:
  TaskDispatch(Database& db, PushHub& hub, PushRelay& relay, NodeSettings settings);
  ~TaskDispatch();
  TaskDispatch(const TaskDispatch&) = delete;
  TaskDispatch& operator=(const TaskDispatch&) = delete;

  // Returns once the dispatch thread has ended, then takes this instance off the store (its nodes'
  // tasks get the reconnect grace, then go to other instances' nodes). Connection events that arrive
  // afterwards are dropped: the instance has left the store with its connections. Idempotent; call it
  // from one thread.
  void stop();

  // A connection opened: recorded in the store at once (the caller waits for one short write), its
  // node's earlier tasks and queued work follow on the dispatch thread. Throws DatabaseError.
  void opened(const PushPeer& peer);
  // Other push channel events (queued for the dispatch thread).
  void closed(const PushPeer& peer);
  void heartbeat(const PushPeer& peer);

  // The task is to be clipped: its order goes to the node that holds it, or it is queued and handed to
  // the least-loaded node at once. Returns whether a node received the order now.
  bool order(int64_t userid, int64_t taskid, bool speek);
  // Whether a status report from `session` may be recorded; call inside the transaction recording it.
  leases::Verdict admitReport(int64_t taskid, const std::string& session, std::string_view status);
  // "cancelTask" to the node that holds (or held) the task; to every connection of the account when no
  // node ever held it.
  void cancel(int64_t userid, int64_t taskid);
  // A stopped task that waits in the queue leaves it; returns whether it was waiting there.
  bool withdraw(int64_t taskid);

 private:
  void loop();
  void tick();
  void handOut();
  void send(const std::vector<leases::Handout>& handouts);
  void enqueue(std::function<void()> event);
  int64_t liveAfter(int64_t now) const { return now - settings_.limits.instanceStaleMs; }

  Database& db_;
  PushHub& hub_;
  PushRelay& relay_;
  const NodeSettings settings_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> events_;
  bool stopping_{false};
  std::thread thread_;
};

}  // namespace mireval::cloud
