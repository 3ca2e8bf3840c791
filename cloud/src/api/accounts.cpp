/*
 * Serves the account endpoints from the accounts and sessions tables. A password arrives as an MD5
 * hex digest, and what is stored is a hash of that digest with a salt. A login hands the client a
 * token and keeps just the token's digest as a sessions row; later requests are matched by hashing
 * their token again, which yields the account id the signed-in handlers work on. Registration and
 * reset go through one shared check before they write, and each groups its writes in a
 * transaction.
 */
#include "api/accounts.hpp"

#include "base/crypto.hpp"
#include "api/notices.hpp"
#include "base/log.hpp"
#include "store/records.hpp"
#include "store/secrets.hpp"
#include "api/verification.hpp"

namespace mireval::cloud {
namespace {

Envelope login(Services& s, const ApiCall& call) {
  auto acc = call.get<std::string>("acc");
  auto pass = call.get<std::string>("pass");
  auto rows = s.db.query("SELECT id, pass_salt, pass_hash FROM accounts WHERE acc = ?", {acc});
  // An unknown account and a wrong password get the same answer, so this reply does not tell which
  // it was. The empty test must come first, as rows[0] is read right after it.
  if (rows.empty() ||
      !secrets::sameDigest(secrets::passwordHash(rows[0].text("pass_salt"), pass), rows[0].text("pass_hash"))) {
    return envelope::failed("账号或密码错误");
  }
  int64_t id = rows[0].integer("id");
  std::string token = secrets::newToken();
  // The login time and the new session are written together or not at all. Earlier sessions are
  // left alone, so one account can be logged in several times.
  s.db.transaction([&] {
    s.db.execute("UPDATE accounts SET last = ?, last_ip = ? WHERE id = ?", {nowUnix(), call.request.peer, id});
    s.db.execute("INSERT INTO sessions (token_hash, account_id, created_at) VALUES (?, ?, ?)",
                 {secrets::digest(token), id, nowUnix()});
  });
  log::info("账号[{}]登录", id);
  // Read after the update, so the record carries this login's time and address; the same copy is
  // pushed and returned.
  json::OrderedJson info = accountRecord(s.db, id);
  s.hub.send(id, PushType::ChangeUserInfo, info);
  json::OrderedJson data;
  data["token"] = token;
  data["userInfo"] = info;
  return envelope::withData(std::move(data), "登录成功");
}

Envelope info(Services& s, const ApiCall& call) {
  return envelope::withData(accountRecord(s.db, call.caller.accountId));
}

Envelope check(Services& s, const ApiCall& call) {
  return envelope::withData(accountRecord(s.db, call.caller.accountId), "登录有效");
}

Envelope logout(Services& s, const ApiCall& call) {
  // Ends just the session of the token presented; the account's other logins stay.
  s.db.execute("DELETE FROM sessions WHERE token_hash = ?", {secrets::digest(call.caller.token)});
  return envelope::ok("退出登录成功");
}

bool isPasswordDigest(const std::string& pass) {
  // 32 characters of 0-9 and a-f, so a digest in upper-case hex is refused.
  return pass.size() == 32 && pass.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Salt and hash are replaced in one statement, since login can verify only with the pair that
// belongs together.
void storePassword(Database& db, int64_t accountId, const std::string& passwordMd5) {
  std::string salt = secrets::newSalt();
  db.execute("UPDATE accounts SET pass_salt = ?, pass_hash = ? WHERE id = ?",
             {salt, secrets::passwordHash(salt, passwordMd5), accountId});
}

// Registration and reset share the checks of the phone number, the password digest and the SMS code.
std::optional<std::string> refusalOf(Database& db, const ApiCall& call, int64_t smsType) {
  // Returns the message of the first check that fails. The SMS code comes last, so a request with
  // a malformed number or password never reaches useSmsCode.
  auto acc = call.get<std::string>("acc");
  auto pass = call.get<std::string>("pass");
  auto code = call.get<std::string>("code");
  if (!isPhoneNumber(acc)) return "请输入正确的手机号";
  if (pass.empty()) return "请设置密码";
  if (!isPasswordDigest(pass)) return "密码格式错误";
  if (code.empty()) return "请输入验证码";
  return useSmsCode(db, acc, smsType, code);
}

Envelope registerAccount(Services& s, const ApiCall& call) {
  if (auto refusal = refusalOf(s.db, call, kSmsRegister)) return envelope::failed(*refusal);
  auto acc = call.get<std::string>("acc");
  bool created = s.db.transaction([&] {
    if (!s.db.query("SELECT id FROM accounts WHERE acc = ?", {acc}).empty()) return false;
    // The salt and hash start empty because storePassword needs the new row's id; it fills them
    // before the transaction ends.
    int64_t id = s.db.insert(
        "INSERT INTO accounts (acc, pass_salt, pass_hash, name, phone, recommend, created_at) "
        "VALUES (?, '', '', ?, ?, ?, ?)",
        {acc, acc, acc, call.get<std::string>("recommend"), nowText()});
    storePassword(s.db, id, call.get<std::string>("pass"));
    return true;
  });
  if (!created) return envelope::failed("该手机号已注册");
  log::info("新账号注册 {}", acc);
  return envelope::ok("注册成功，请登录");
}

Envelope resetPassword(Services& s, const ApiCall& call) {
  auto acc = call.get<std::string>("acc");
  auto rows = s.db.query("SELECT id FROM accounts WHERE acc = ?", {acc});
  // A malformed number passes this line and is refused by refusalOf for its format, so rows[0]
  // below exists whenever it is reached.
  if (isPhoneNumber(acc) && rows.empty()) return envelope::failed("该手机号未注册");
  if (auto refusal = refusalOf(s.db, call, kSmsResetPassword)) return envelope::failed(*refusal);
  int64_t id = rows[0].integer("id");
  s.db.transaction([&] {
    storePassword(s.db, id, call.get<std::string>("pass"));
    // Whoever held the old password is logged out everywhere.
    s.db.execute("DELETE FROM sessions WHERE account_id = ?", {id});
  });
  log::info("账号[{}]重置密码", id);
  return envelope::ok("密码重置成功");
}

}  // namespace

// The configured password is plain text, so it is first turned into the MD5 digest a client would
// send. An account that already exists gets this password and keeps its other columns.
void ensureAccount(Database& db, const AccountSetting& account) {
  std::string salt = secrets::newSalt();
  std::string hash = secrets::passwordHash(salt, crypto::md5Hex(account.password));
  db.execute(
      "INSERT INTO accounts (acc, pass_salt, pass_hash, name, phone, created_at) VALUES (?, ?, ?, ?, ?, ?) "
      "ON CONFLICT(acc) DO UPDATE SET pass_salt = excluded.pass_salt, pass_hash = excluded.pass_hash",
      {account.acc, salt, hash, account.acc, account.acc, nowText()});
}

std::optional<Caller> findCaller(Database& db, const std::string& token) {
  auto rows = db.query("SELECT account_id FROM sessions WHERE token_hash = ?", {secrets::digest(token)});
  if (rows.empty()) return std::nullopt;
  // The plain token travels with the caller because logout hashes it again to find the session
  // row.
  return Caller{.accountId = rows[0].integer("account_id"), .token = token};
}

json::OrderedJson accountRecord(Database& db, int64_t accountId) {
  auto rows = db.query("SELECT * FROM accounts WHERE id = ?", {accountId});
  // An account that no longer exists gives a JSON null instead of an object.
  if (rows.empty()) return nullptr;
  static constexpr Column columns[] = {
      {"id", Column::Integer}, {"acc", Column::Text},   {"status", Column::Integer},
      {"name", Column::Text},  {"phone", Column::Text},
  };
  const Row& a = rows[0];
  json::OrderedJson j = pickColumns(a, columns);
  j["card"] = "";
  j["live"] = 0;
  j["last"] = a.integer("last");
  j["last_ip"] = a.text("last_ip");
  j["groupID"] = "";
  j["modelname"] = "";
  j["modelid"] = 0;
  j["date"] = a.text("created_at");
  // The account's own notice wins; the latest marquee fills in when it is empty.
  j["notice"] = a.text("notice").empty() ? latestMarquee(db) : a.text("notice");
  return j;
}

void registerAccounts(Router& router, Services& s) {
  static constexpr AreaRoute publicRoutes[] = {
      {"/user/login", login}, {"/user/register", registerAccount}, {"/user/resetpassword", resetPassword}};
  static constexpr AreaRoute routes[] = {
      {"/aigc/user/info", info}, {"/aigc/user/check", check}, {"/aigc/user/logout", logout}};
  // These handlers run before a login exists and never read call.caller; those in the second table
  // depend on it.
  addRoutes(router, s, publicRoutes, Access::Public);
  addRoutes(router, s, routes);
}

}  // namespace mireval::cloud
