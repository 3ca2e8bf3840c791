/*
 * Keeps one lease row per task and moves it between three states with SQL: order() queues it,
 * claim() makes it held, and a final report or withdraw() makes it done. A held row names both the
 * session (`holder`) and the connection its order went to; reports are checked against the
 * session, heartbeats and closings against the connection. Losing a connection or an instance only
 * shortens the expiry. requeueExpired() alone then takes the task from its node, which leaves time
 * for adoptTasks() to move it to a new connection.
 */
#include "nodes/task_leases.hpp"

#include <chrono>

#include "contract/task_status.hpp"

namespace mireval::cloud::leases {
namespace {

// How many held tasks the connection's node has in hand; written once, used by the claim's filter and
// its order.
constexpr const char* kLoad = "(SELECT COUNT(*) FROM task_leases l WHERE l.state = 'held' AND l.holder = c.session)";

// The node that lost the task comes last: it went silent or away with it.
std::optional<PushPeer> leastLoaded(Database& db, int64_t userid, const std::string& previous, const Limits& limits,
                                    int64_t liveAfter) {
  // Picks among the account's connections on live instances that have room. With a limit of 5 and
  // nodes holding 2, 4 and 5 tasks, the last is filtered out and the first wins; if the first is
  // `previous`, the one with 4 gets the task. A `previous` node that is the only candidate is
  // still chosen. Ties go to the connection opened first.
  auto rows =
      db.query(std::string("SELECT c.id, c.session FROM push_connections c ") +
                   "JOIN cloud_instances i ON i.id = c.instance WHERE c.userid = ? AND i.seen_ms >= ? AND " + kLoad +
                   " < ? ORDER BY CASE WHEN c.session = ? THEN 1 ELSE 0 END, " + kLoad + ", c.opened_ms, c.id LIMIT 1",
               {userid, liveAfter, limits.tasksPerNode, previous});
  if (rows.empty()) return std::nullopt;
  return PushPeer{.connection = rows[0].text("id"), .account = userid, .session = rows[0].text("session")};
}

bool connectionLive(Database& db, const std::string& connection, int64_t liveAfter) {
  return !db.query(
                "SELECT c.id FROM push_connections c JOIN cloud_instances i ON i.id = c.instance "
                "WHERE c.id = ? AND i.seen_ms >= ?",
                {connection, liveAfter})
              .empty();
}

}  // namespace

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void instanceAlive(Database& db, const std::string& instance, int64_t now) {
  db.execute(
      "INSERT INTO cloud_instances (id, seen_ms) VALUES (?, ?) "
      "ON CONFLICT(id) DO UPDATE SET seen_ms = excluded.seen_ms",
      {instance, now});
}

void connectionOpened(Database& db, const PushPeer& peer, int64_t now) {
  // The id starts with the instance's name and a '/', so "a/7" belongs to "a". The joins on
  // cloud_instances rely on this name matching a row there.
  std::string instance = peer.connection.substr(0, peer.connection.find('/'));
  db.execute("INSERT INTO push_connections (id, instance, userid, session, opened_ms) VALUES (?, ?, ?, ?, ?)",
             {peer.connection, instance, peer.account, peer.session, now});
}

std::vector<Handout> adoptTasks(Database& db, const PushPeer& peer, int64_t leaseUntil) {
  return db.transaction([&] {
    // Found by session, since the rows still carry the earlier connection. The full lease replaces
    // the shortened one that the closing left.
    db.execute(
        "UPDATE task_leases SET connection = ?, expires_ms = ? WHERE state = 'held' AND holder = ? AND userid = ?",
        {peer.connection, leaseUntil, peer.session, peer.account});
    std::vector<Handout> adopted;
    for (const Row& row :
         db.query("SELECT taskid, speek FROM task_leases WHERE state = 'held' AND connection = ?", {peer.connection})) {
      adopted.push_back({row.integer("taskid"), row.integer("speek") != 0, peer.connection});
    }
    return adopted;
  });
}

void connectionClosed(Database& db, const std::string& connection, int64_t graceUntil) {
  db.transaction([&] {
    db.execute("DELETE FROM push_connections WHERE id = ?", {connection});
    // Shortens a lease but does not lengthen it: with a grace of 15 s, 40 s left become 15 and 5 s
    // left stay 5. Tasks already adopted by a newer connection no longer match, so a late closing
    // of the old one leaves them alone.
    db.execute("UPDATE task_leases SET expires_ms = ? WHERE state = 'held' AND connection = ? AND expires_ms > ?",
               {graceUntil, connection, graceUntil});
  });
}

void heartbeat(Database& db, const std::string& connection, int64_t leaseUntil) {
  db.execute("UPDATE task_leases SET expires_ms = ? WHERE state = 'held' AND connection = ?", {leaseUntil, connection});
}

void forgetInstance(Database& db, const std::string& instance, int64_t graceUntil) {
  db.transaction([&] {
    // Must run before the DELETE below, because the subquery finds the tasks through the
    // connection rows.
    db.execute(
        "UPDATE task_leases SET expires_ms = ? WHERE state = 'held' AND expires_ms > ? AND connection IN "
        "(SELECT id FROM push_connections WHERE instance = ?)",
        {graceUntil, graceUntil, instance});
    db.execute("DELETE FROM push_connections WHERE instance = ?", {instance});
    db.execute("DELETE FROM cloud_instances WHERE id = ?", {instance});
  });
}

void forgetStaleInstances(Database& db, int64_t staleBefore, int64_t graceUntil) {
  // Each instance is forgotten in a transaction of its own unless the caller has one open.
  for (const Row& row : db.query("SELECT id FROM cloud_instances WHERE seen_ms < ?", {staleBefore})) {
    forgetInstance(db, row.text("id"), graceUntil);
  }
  // Connections whose instance row is already gone (it stopped between two of these sweeps).
  db.execute("DELETE FROM push_connections WHERE instance NOT IN (SELECT id FROM cloud_instances)");
}

std::optional<Handout> order(Database& db, int64_t userid, int64_t taskid, bool speek, int64_t now,
                             const Limits& limits, int64_t liveAfter) {
  return db.transaction([&]() -> std::optional<Handout> {
    auto held = db.query("SELECT connection FROM task_leases WHERE taskid = ? AND state = 'held'", {taskid});
    if (!held.empty() && connectionLive(db, held[0].text("connection"), liveAfter)) {
      // The node keeps the task with a fresh lease; only the `speek` value is replaced.
      db.execute("UPDATE task_leases SET speek = ?, expires_ms = ? WHERE taskid = ?",
                 {int64_t{speek}, now + limits.leaseMs, taskid});
      return Handout{taskid, speek, held[0].text("connection")};
    }
    // Covers a new task, a finished one ordered again and one whose connection is no longer live.
    // A task already waiting gets a new `queued_ms` and so moves to the back of the queue.
    // `previous` is left as it is.
    db.execute(
        "INSERT INTO task_leases (taskid, userid, speek, state, queued_ms) VALUES (?, ?, ?, 'queued', ?) "
        "ON CONFLICT(taskid) DO UPDATE SET speek = excluded.speek, state = 'queued', holder = '', "
        "connection = '', expires_ms = 0, queued_ms = excluded.queued_ms",
        {taskid, userid, int64_t{speek}, now});
    return std::nullopt;
  });
}

int64_t requeueExpired(Database& db, int64_t now) {
  // SQL reads the right-hand sides from the old row, so `previous` receives the holder although
  // the same statement clears it. The new `queued_ms` places the task behind those already
  // waiting.
  return db.execute(
      "UPDATE task_leases SET state = 'queued', previous = holder, holder = '', connection = '', "
      "queued_ms = ? WHERE state = 'held' AND expires_ms < ?",
      {now, now});
}

std::vector<Handout> claim(Database& db, int64_t now, const Limits& limits, int64_t liveAfter) {
  return db.transaction([&] {
    std::vector<Handout> handouts;
    // Oldest first, and at most 100 tasks per call, which bounds the length of the transaction;
    // the others wait for a later call.
    auto queued = db.query(std::string("SELECT taskid, userid, speek, previous FROM task_leases WHERE state = 'queued' "
                                       "ORDER BY queued_ms, taskid LIMIT 100") +
                           std::string(db.claimClause()));
    for (const Row& task : queued) {
      // Counts the load anew for each task, including the updates made earlier in this loop. Three
      // tasks for two idle nodes A and B, A connected first, go to A, B and A.
      auto node = leastLoaded(db, task.integer("userid"), task.text("previous"), limits, liveAfter);
      // Goes on instead of stopping, since the next task may belong to another account that has a
      // node with room.
      if (!node) continue;
      db.execute("UPDATE task_leases SET state = 'held', holder = ?, connection = ?, expires_ms = ? WHERE taskid = ?",
                 {node->session, node->connection, now + limits.leaseMs, task.integer("taskid")});
      handouts.push_back({task.integer("taskid"), task.integer("speek") != 0, node->connection});
    }
    return handouts;
  });
}

Verdict admitReport(Database& db, int64_t taskid, const std::string& session, std::string_view status,
                    int64_t leaseUntil) {
  auto lease = db.query(
      std::string("SELECT state, holder FROM task_leases WHERE taskid = ?") + std::string(db.lockClause()), {taskid});
  if (lease.empty()) return Verdict::Unleased;
  std::string state = lease[0].text("state");
  // After a re-queue even the former holder is refused until it is given the task again.
  if (state == "queued" || lease[0].text("holder") != session) return Verdict::Refused;
  // A done lease stays done: a repeated or late report from its holder is accepted but does not
  // reopen or renew it.
  if (state == "held") {
    db.execute("UPDATE task_leases SET state = ?, expires_ms = ? WHERE taskid = ?",
               {std::string(contract::isFinalName(status) ? "done" : "held"), leaseUntil, taskid});
  }
  return Verdict::Accepted;
}

std::optional<std::string> holderConnection(Database& db, int64_t taskid) {
  // Finished leases keep their connection, so the answer may be a node that has already reported
  // the end.
  auto rows = db.query("SELECT connection FROM task_leases WHERE taskid = ? AND connection <> ''", {taskid});
  if (rows.empty()) return std::nullopt;
  return rows[0].text("connection");
}

bool withdraw(Database& db, int64_t taskid) {
  // Check and change are one statement, so a task that a node has just claimed is not marked done;
  // the call returns false.
  return db.execute("UPDATE task_leases SET state = 'done' WHERE taskid = ? AND state = 'queued'", {taskid}) > 0;
}

}  // namespace mireval::cloud::leases
