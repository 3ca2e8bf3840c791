// The answer every JSON endpoint gives: {"status", "msg", "data"?, "id"?, "total"?, "list"?}.
// Its statuses are the contract's (lib/contract/envelope_status.hpp): 2 success, 99 a missing or refused
// login, 1 any other failure (the text is in "msg"); the clone endpoints use 200 for success as the
// client expects of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "contract/envelope_status.hpp"

namespace mireval::cloud {

inline constexpr int kStatusOk = contract::codeOf(contract::EnvelopeStatus::Ok);
inline constexpr int kStatusFailed = contract::codeOf(contract::EnvelopeStatus::Failed);
inline constexpr int kStatusLoginRefused = contract::codeOf(contract::EnvelopeStatus::LoginRefused);
inline constexpr int kStatusCloneOk = contract::codeOf(contract::EnvelopeStatus::CloneOk);
inline constexpr int kStatusCaptchaNeeded = contract::codeOf(contract::EnvelopeStatus::CaptchaNeeded);

struct Envelope {
  int status{kStatusOk};
  std::string msg{"成功"};
  std::optional<json::OrderedJson> data;
  std::optional<int64_t> id;
  std::optional<int64_t> total;
  std::optional<json::OrderedJson> list;
  int httpStatus{200};

  json::OrderedJson toJson() const;
};

namespace envelope {

Envelope ok(std::string msg = "成功");
Envelope withData(json::OrderedJson data, std::string msg = "成功");
Envelope page(json::OrderedJson list, int64_t total, int status = kStatusOk);
Envelope failed(std::string msg);
// Status 99. A caller that sent no token has never logged in and is asked to; a token that is unknown or
// was logged out is told that its login ended.
Envelope loginRefused(bool tokenSent);

}  // namespace envelope
}  // namespace mireval::cloud
