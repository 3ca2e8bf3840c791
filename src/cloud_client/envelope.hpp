// The cloud service's answer envelope and the status record the backend returns to the page when it has
// no envelope to pass on. Both carry "status" and "msg", so the page reads them the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/json.hpp"
#include "base/result.hpp"
#include "contract/envelope_status.hpp"

namespace mireval::cloud_client {

// Envelope status values the client acts on.
inline constexpr int kStatusSuccess = contract::codeOf(contract::EnvelopeStatus::Ok);
inline constexpr int kStatusLoginRefused = contract::codeOf(contract::EnvelopeStatus::LoginRefused);

// Local status values: the envelope's, so the page reads both the same way.
inline constexpr int kLocalFailure = contract::codeOf(contract::EnvelopeStatus::Failed);
inline constexpr int kLocalSuccess = contract::codeOf(contract::EnvelopeStatus::Ok);

// `data` and `list` are kept undecoded (key order included) until a caller decodes them; an absent member
// stays absent when the envelope is passed on to the page.
struct Resp {
  int status{0};
  std::string msg;
  std::optional<json::OrderedJson> data;
  std::optional<int64_t> id;
  std::optional<int64_t> total;
  std::optional<json::OrderedJson> list;
};
void to_json(json::OrderedJson& j, const Resp& r);
// Decodes an answer body, keeping the key order of `data` and `list`.
Result<Resp> decodeResp(std::string_view body);

struct LocalStatus {
  std::string msg;
  int status{kLocalFailure};
  std::optional<json::OrderedJson> data;
};
void to_json(json::OrderedJson& j, const LocalStatus& s);
LocalStatus localFailure(std::string msg);

// What a page-facing call answers: the cloud's envelope whatever its status, or the local status record
// when the exchange itself failed.
struct Answer {
  std::variant<Resp, LocalStatus> value;

  const Resp* envelope() const { return std::get_if<Resp>(&value); }
};
void to_json(json::OrderedJson& j, const Answer& a);

}  // namespace mireval::cloud_client
