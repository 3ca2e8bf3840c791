/*
 * Builds the answer envelopes and writes them as ordered JSON. Each builder names only the fields
 * that differ from the struct's defaults, so a status left out means success.
 */
#include "server/envelope.hpp"

namespace mireval::cloud {

json::OrderedJson Envelope::toJson() const {
  json::OrderedJson j;
  j["status"] = status;
  j["msg"] = msg;
  // An unset optional leaves its key out, while one that holds 0 or JSON null is still written.
  // httpStatus does not appear in the JSON.
  if (data) j["data"] = *data;
  if (id) j["id"] = *id;
  if (total) j["total"] = *total;
  if (list) j["list"] = *list;
  return j;
}

namespace envelope {

Envelope ok(std::string msg) {
  return Envelope{.msg = std::move(msg)};
}

Envelope withData(json::OrderedJson data, std::string msg) {
  return Envelope{.msg = std::move(msg), .data = std::move(data)};
}

Envelope page(json::OrderedJson list, int64_t total, int status) {
  return Envelope{.status = status, .total = total, .list = std::move(list)};
}

Envelope failed(std::string msg) {
  return Envelope{.status = kStatusFailed, .msg = std::move(msg)};
}

Envelope loginRefused(bool tokenSent) {
  return Envelope{.status = kStatusLoginRefused, .msg = tokenSent ? "登录已失效，请重新登录" : "请先登录"};
}

}  // namespace envelope
}  // namespace mireval::cloud
