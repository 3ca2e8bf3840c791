// Accounts and logins: "/user/login", "/aigc/user/info", "/aigc/user/check", "/aigc/user/logout".
// A login issues a fresh random token; only its digest is stored, and logging out deletes it.
#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"
#include "server/router.hpp"
#include "services.hpp"
#include "options/settings.hpp"

namespace mireval::cloud {

// Creates the account, or resets its password when it exists: the command line is authoritative.
void ensureAccount(Database& db, const AccountSetting& account);
// The caller a user token belongs to; nothing for an unknown or logged-out token.
std::optional<Caller> findCaller(Database& db, const std::string& token);
// The account record (`UserInfo`); null when there is no such account.
json::OrderedJson accountRecord(Database& db, int64_t accountId);

void registerAccounts(Router& router, Services& services);

}  // namespace mireval::cloud
