// Announcements to accounts. A "marquee" notice is the running text of the title bar: the newest one is
// every account's `notice` unless the account has its own, and publishing one pushes "changeUserInfo".
// An "alert" notice is pushed once per account as "alertEvent" (a text): to the accounts connected when
// it is published, and to every other account when its push channel next connects.
#pragma once

#include <cstdint>
#include <string>

#include "store/database.hpp"
#include "services.hpp"

namespace mireval::cloud {

inline constexpr const char* kNoticeMarquee = "marquee";
inline constexpr const char* kNoticeAlert = "alert";

// The newest marquee text, or empty.
std::string latestMarquee(Database& db);

// Stores and pushes a notice; returns its id. `kind` is kNoticeMarquee or kNoticeAlert.
int64_t publishNotice(Services& services, const std::string& kind, const std::string& content);

// Pushes the alerts this account has not received yet and marks them delivered.
void deliverPendingAlerts(Services& services, int64_t accountId);

}  // namespace mireval::cloud
