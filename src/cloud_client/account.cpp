/*
 * Logs a user in, spreads the new token to the parts that need it and keeps the current account
 * record. Login posts the credentials, decodes the answer and only then updates the shared
 * requester, the record, the push channel and the token file, in that order. GetUserInfo refreshes
 * the same record through FetchUserInfo. The mutex guards just the pointer to the record, which is
 * immutable once published.
 */
#include "cloud_client/account.hpp"

#include "config/paths.hpp"
#include "config/token.hpp"
#include "cloud_client/record_fields.hpp"

namespace mireval::cloud_client {

// One field list for both directions: R is a const record when encoding and a mutable one when
// decoding. The order here is the order of the written keys.
template <RecordOf<UserInfo> R, class F>
void visitFields(R& u, F&& f) {
  f("id", u.id);
  f("acc", u.acc);
  f("status", u.status);
  f("name", u.name);
  f("phone", u.phone);
  f("card", u.card);
  f("live", u.live);
  f("last", u.last);
  f("last_ip", u.last_ip);
  f("groupID", u.groupID);
  f("modelname", u.modelname);
  f("modelid", u.modelid);
  f(OmitEmpty{"date"}, u.date);
  f("notice", u.notice);
}

void from_json(const json::Json& j, UserInfo& u) {
  decodeFields(j, u);
}
void to_json(json::OrderedJson& j, const UserInfo& u) {
  encodeFields(j, u);
}

void from_json(const json::Json& j, LoginResp& r) {
  json::field(j, "token", r.token);
  json::field(j, "userInfo", r.userInfo);
}

Result<UserInfo> FetchUserInfo(HttpApi& api) {
  auto answer = api.POST("/aigc/user/info", std::nullopt);
  const Resp* envelope = answer.envelope();
  // This failure carries no cause, unlike the wrapped one below; GetUserInfo relies on the
  // difference when it picks its message.
  if (!envelope) return fail(errors::make("解析用户信息失败"));
  UserInfo user;
  if (auto parsed = ParseResponse(user, *envelope); !parsed) {
    return fail(errors::wrap("解析用户信息失败: %w", parsed.error()));
  }
  return user;
}

Account::Account(HttpApi& api, Socket& socket) : api_{api}, socket_{socket} {}

Answer Account::Login(const std::string& account, const std::string& password) {
  json::OrderedJson request = {{"acc", account}, {"pass", config::MD5(password)}};
  auto reply = api_.shared().Request("POST", "/user/login", request);
  if (!reply.envelope) return Answer{localFailure(reply.envelope.error().message())};
  // A refusal leaves before any state is touched, so an earlier login stays in force.
  if (reply.envelope->status != kStatusSuccess) return Answer{std::move(*reply.envelope)};

  LoginResp login;
  // A success without a token would log the client out while claiming a login.
  if (!ParseResponse(login, reply.envelope) || login.token.empty()) return Answer{localFailure("解析登录结果失败")};

  // From here on the new login is in effect for this run, even if saving the token fails below.
  api_.shared().setApikey(login.token);
  setCurrent(login.userInfo);
  if (auto saved = LoginSuccess(login.token, login.userInfo); !saved) {
    return Answer{localFailure(errors::wrap("保存登录信息失败: %v", saved.error()).message())};
  }
  // The envelope can be moved out because decoding worked on a copy of its data.
  return Answer{std::move(*reply.envelope)};
}

Status Account::LoginSuccess(const std::string& token, const UserInfo&) {
  // StartConnect closes the old connection and waits for its read loop before dialling.
  socket_.StartConnect(token);
  // Stored after the channel has moved, so a failed write leaves the connection on the new token.
  // The returned status speaks only for the file.
  return config::SetUserToken(token);
}

Answer Account::CheckLogin() {
  return api_.POST("/aigc/user/check", std::nullopt);
}

LocalStatus Account::GetUserInfo() {
  auto user = FetchUserInfo(api_);
  // The page shows the cloud's own reason for a record it could not get.
  if (!user) return localFailure(user.error().cause() ? user.error().cause()->message() : user.error().message());
  // Copied, since the reply below still needs the record. On failure this line isn't reached and
  // current() keeps the former record.
  setCurrent(*user);
  return LocalStatus{.msg = "", .status = kLocalSuccess, .data = json::OrderedJson(*user)};
}

// Hands out shared ownership, so a reader's record stays alive and unchanged after a later login
// replaces it.
std::shared_ptr<const UserInfo> Account::current() const {
  std::lock_guard lock{mutex_};
  return current_;
}

void Account::setCurrent(UserInfo user) {
  // Allocated before locking, so readers wait for no more than the pointer change.
  auto next = std::make_shared<const UserInfo>(std::move(user));
  std::lock_guard lock{mutex_};
  current_ = std::move(next);
}

}  // namespace mireval::cloud_client
