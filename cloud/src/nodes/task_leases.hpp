// Which node holds which narration task, kept in the store so that every cloud instance on it sees the
// same: a task ordered to be clipped is queued, then claimed for one connection of its account (the
// node with the fewest tasks in hand), held under a lease that the node's reports and heartbeats renew,
// and done when the node reports the end. A lease that runs out, or whose connection is gone for longer
// than the reconnect grace, puts the task back in the queue. A node is a login session: its reports
// arrive over HTTP with its token, its orders leave over its push connection.
//
// Every function here is one unit of work in the store (a transaction of its own, or part of the
// caller's); times are wall-clock milliseconds, shared by the instances.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"
#include "push/push_hub.hpp"

namespace mireval::cloud::leases {

int64_t nowMs();

// A claimed task and the connection its order goes to.
struct Handout {
  int64_t taskid{0};
  bool speek{false};
  std::string connection;
};

struct Limits {
  int64_t leaseMs{60'000};          // a held task without report or heartbeat for this long is re-queued
  int64_t graceMs{15'000};          // how long a node whose connection dropped may take to come back
  int64_t instanceStaleMs{10'000};  // an instance not heard of for this long is gone, with its connections
  int64_t tasksPerNode{5};          // the most tasks one node holds at once (the client's largest pool)
};

// Instances and connections.
void instanceAlive(Database& db, const std::string& instance, int64_t now);
void connectionOpened(Database& db, const PushPeer& peer, int64_t now);
// The tasks the session held through an earlier connection: they move to this one. Returns them, so
// that their orders can be sent again (a node that restarted has forgotten them; one that only lost its
// connection ignores a task it already has).
std::vector<Handout> adoptTasks(Database& db, const PushPeer& peer, int64_t leaseUntil);
void connectionClosed(Database& db, const std::string& connection, int64_t graceUntil);
void heartbeat(Database& db, const std::string& connection, int64_t leaseUntil);
// Instances silent since `staleBefore` are forgotten (this one's own too when it stops); their
// connections' tasks get the reconnect grace.
void forgetInstance(Database& db, const std::string& instance, int64_t graceUntil);
void forgetStaleInstances(Database& db, int64_t staleBefore, int64_t graceUntil);

// The task is to be clipped. A task held through a live connection stays with its node and the
// order goes there again (returned); otherwise it is queued.
std::optional<Handout> order(Database& db, int64_t userid, int64_t taskid, bool speek, int64_t now,
                             const Limits& limits, int64_t liveAfter);
// Leases past their expiry go back to the queue; returns how many.
int64_t requeueExpired(Database& db, int64_t now);
// Claims queued tasks for the least-loaded live connections of their accounts.
std::vector<Handout> claim(Database& db, int64_t now, const Limits& limits, int64_t liveAfter);

enum class Verdict {
  Unleased,  // never ordered through the queue (a task the node runs on its own): recorded as before
  Accepted,  // from the holder: recorded, lease renewed (or ended by SUCCESS/FAIL)
  Refused,   // from a node that does not hold the task (any more)
};
// Call inside the transaction that records the status.
Verdict admitReport(Database& db, int64_t taskid, const std::string& session, std::string_view status,
                    int64_t leaseUntil);

// Where a task's order went (the holder's connection); nothing when no node holds it.
std::optional<std::string> holderConnection(Database& db, int64_t taskid);
// A queued task that is stopped leaves the queue; returns whether it was queued.
bool withdraw(Database& db, int64_t taskid);

}  // namespace mireval::cloud::leases
