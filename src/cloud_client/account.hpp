// The logged-in account: login with the token hand-over, the login check, the account record. Holds the
// current account record, absent at start and replaced whole by Login and GetUserInfo (readers see the
// old or the new record). Thread-safe; Login blocks its caller for the push channel's reconnection.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cloud_client/envelope.hpp"
#include "cloud_client/http_api.hpp"
#include "cloud_client/socket.hpp"

namespace mireval::cloud_client {

struct UserInfo {
  int64_t id{0};
  std::string acc;
  int status{0};
  std::string name;
  std::string phone;
  std::string card;
  int live{0};
  int64_t last{0};
  std::string last_ip;
  std::string groupID;
  std::string modelname;
  int64_t modelid{0};
  std::string date;  // omitted when empty
  std::string notice;
};
void from_json(const json::Json& j, UserInfo& u);
void to_json(json::OrderedJson& j, const UserInfo& u);

struct LoginResp {
  std::string token;
  UserInfo userInfo;
};
void from_json(const json::Json& j, LoginResp& r);

// The account record of "/aigc/user/info" sent through the facade (the token file's token). Fails with
// "解析用户信息失败" when the exchange failed, and with "解析用户信息失败: <cause>" (the cause attached) when
// the answer holds no usable record, a refusal included. Thread-safe.
Result<UserInfo> FetchUserInfo(HttpApi& api);

class Account {
 public:
  // Both must outlive the Account.
  Account(HttpApi& api, Socket& socket);

  // Sends {"acc", "pass": MD5(password)} with the shared requester. The envelope of a refusal is returned
  // as it is; a failed exchange gives status 1 with its text; a success without a usable token and record
  // gives status 1 "解析登录结果失败" and changes nothing; otherwise the shared token, the account record,
  // the push channel and the token file move to the new login, and the envelope is returned, unless the
  // token file cannot be written: then status 1 "保存登录信息失败: <reason>" (the login holds for this run
  // only, and the user must know it will not survive a restart).
  Answer Login(const std::string& account, const std::string& password);
  // What HttpApi::POST answers for "/aigc/user/check" without a body.
  Answer CheckLogin();
  // Status 2 with the account record in `data` (and the record becomes current), or status 1 with the
  // failure text; an exchange that failed gives "解析用户信息失败".
  LocalStatus GetUserInfo();

  // Moves the push channel to the new token (the old connection and its read loop end first) and stores
  // the token in the token file; returns the outcome of storing it.
  Status LoginSuccess(const std::string& token, const UserInfo& user);

  // The current account record, or null when nobody logged in during this run.
  std::shared_ptr<const UserInfo> current() const;

 private:
  void setCurrent(UserInfo user);

  HttpApi& api_;
  Socket& socket_;
  mutable std::mutex mutex_;
  std::shared_ptr<const UserInfo> current_;
};

}  // namespace mireval::cloud_client
