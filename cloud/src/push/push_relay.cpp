/*
 * Carries pushes between instances by way of a table and a notification. Publishing stores the
 * message as a row and announces only its id; each listening instance reads the row back and hands
 * the text to its hub, skipping rows it wrote itself. A DatabaseError on either path is logged and
 * goes no further, so a failed relay does not fail the push that caused it.
 */
#include "push/push_relay.hpp"

#include <charconv>
#include <chrono>

#include "base/log.hpp"

namespace mireval::cloud {
namespace {

constexpr const char* kChannel = "mireval_push";

// Wall-clock milliseconds, the time the instances on one store share (the liveness they record in it).
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Result<std::unique_ptr<PushRelay>> PushRelay::start(Database& db, PushHub& hub, int64_t instanceStaleMs) {
  std::unique_ptr<PushRelay> relay(new PushRelay(db, hub, instanceStaleMs));
  if (!db.shared()) return relay;
  // The raw pointer stays valid because the relay lives on the heap and owns the subscription, its
  // last member and so the first destroyed.
  auto subscription = db.listen(kChannel, [r = relay.get()](std::string payload) { r->deliver(payload); });
  if (!subscription) return fail(subscription.error());
  relay->subscription_ = std::move(*subscription);
  return relay;
}

size_t PushRelay::publish(const OutboundPush& push) {
  if (!db_.shared()) return 0;
  try {
    int64_t now = nowMs();
    // Published even when no other instance lists a connection of the account yet: one that opened a
    // moment ago may not be recorded.
    size_t elsewhere = 1;
    if (push.connection.empty()) {
      // Only instances seen recently enough count: with now at 100000 and a stale limit of 30000,
      // seen_ms must be at least 70000. A push to one named connection skips this and reports 1.
      elsewhere = static_cast<size_t>(
          db_.query("SELECT COUNT(*) AS n FROM push_connections c JOIN cloud_instances i ON i.id = c.instance "
                    "WHERE c.userid = ? AND c.instance <> ? AND i.seen_ms >= ?",
                    {push.account, hub_.instance(), now - instanceStaleMs_})[0]
              .integer("n"));
    }
    int64_t id = db_.insert(
        "INSERT INTO push_messages (origin, connection, userid, text, created_ms) "
        "VALUES (?, ?, ?, ?, ?)",
        {hub_.instance(), push.connection, push.account, push.text, now});
    // Announced after the insert, because the listeners look the row up by this id.
    db_.notify(kChannel, std::to_string(id));
    return elsewhere;
  } catch (const DatabaseError& e) {
    log::info("推送转发失败: {}", e.what());
    return 0;
  }
}

void PushRelay::deliver(const std::string& payload) {
  int64_t id = 0;
  if (std::from_chars(payload.data(), payload.data() + payload.size(), id).ec != std::errc{}) return;
  try {
    auto rows = db_.query("SELECT origin, connection, userid, text FROM push_messages WHERE id = ?", {id});
    // The row may have been pruned by now. A row of this instance's own was already served to its
    // connections by the hub before it was published.
    if (rows.empty() || rows[0].text("origin") == hub_.instance()) return;
    const Row& m = rows[0];
    if (m.text("connection").empty())
      hub_.deliverToAccount(m.integer("userid"), m.text("text"));
    else
      hub_.deliverTo(m.text("connection"), m.text("text"));
  } catch (const DatabaseError& e) {
    log::info("推送转发读取失败: {}", e.what());
  }
}

void PushRelay::prune(int64_t before) {
  if (db_.shared()) db_.execute("DELETE FROM push_messages WHERE created_ms < ?", {before});
}

}  // namespace mireval::cloud
