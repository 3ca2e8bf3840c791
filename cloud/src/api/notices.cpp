/*
 * Stores announcements and pushes them to accounts over the hub. Alerts are tracked per account in
 * notice_deliveries, which both publishing and a later catch-up go through by way of sendAlert. A
 * marquee has no delivery record, since the newest one can be read back at any time.
 */
#include "api/notices.hpp"

#include "api/accounts.hpp"
#include "store/records.hpp"

namespace mireval::cloud {
namespace {

// The delivery is claimed before the alert is sent: two connections of one account opening at once
// must not both find it pending. A send that reached nobody gives the claim back.
void sendAlert(Services& s, int64_t noticeId, int64_t accountId, const std::string& content) {
  const std::vector<SqlValue> delivery{noticeId, accountId};
  // Zero changed rows means that another call already holds the claim for this notice and account.
  if (s.db.execute("INSERT OR IGNORE INTO notice_deliveries (notice_id, account_id) VALUES (?, ?)", delivery) == 0) {
    return;
  }
  if (s.hub.send(accountId, PushType::AlertEvent, content) > 0) return;
  s.db.execute("DELETE FROM notice_deliveries WHERE notice_id = ? AND account_id = ?", delivery);
}

}  // namespace

std::string latestMarquee(Database& db) {
  auto rows = db.query("SELECT content FROM notices WHERE kind = ? ORDER BY id DESC LIMIT 1", {kNoticeMarquee});
  return rows.empty() ? std::string{} : rows[0].text("content");
}

int64_t publishNotice(Services& s, const std::string& kind, const std::string& content) {
  int64_t id =
      s.db.insert("INSERT INTO notices (kind, content, created_at) VALUES (?, ?, ?)", {kind, content, nowText()});
  // The notice is stored before this loop, because each alert claim needs its id.
  for (const Row& account : s.db.query("SELECT id, notice FROM accounts ORDER BY id")) {
    int64_t accountId = account.integer("id");
    if (kind == kNoticeAlert)
      sendAlert(s, id, accountId, content);
    else if (account.text("notice").empty())
      s.hub.send(accountId, PushType::ChangeUserInfo, accountRecord(s.db, accountId));
  }
  return id;
}

void deliverPendingAlerts(Services& s, int64_t accountId) {
  auto pending = s.db.query(
      "SELECT id, content FROM notices WHERE kind = ? AND id NOT IN "
      "(SELECT notice_id FROM notice_deliveries WHERE account_id = ?) ORDER BY id",
      {kNoticeAlert, accountId});
  // The list may be out of date by now; the claim in sendAlert stops an alert that was delivered
  // in the meantime.
  for (const Row& notice : pending) sendAlert(s, notice.integer("id"), accountId, notice.text("content"));
}

}  // namespace mireval::cloud
