/*
 * Turns the cloud's answer text into a Resp and writes Resp, LocalStatus and Answer back as JSON
 * for the page. Decoding checks the types of the plain members but copies "data" and "list" as
 * they are. Encoding writes optional members only when they are present.
 */
#include "cloud_client/envelope.hpp"

namespace mireval::cloud_client {
namespace {

// The record rules (missing or null keeps the zero value, a wrong type is an error) on an ordered object.
template <class T>
void member(const json::OrderedJson& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  // Integer fields take whole JSON numbers only: 1.0 or "1" is refused rather than converted.
  bool fits = std::is_same_v<T, std::string> ? it->is_string() : it->is_number_integer();
  if (!fits) {
    throw json::TypeError(fmt::format("cannot decode {} into field \"{}\" of the envelope", it->type_name(), key));
  }
  out = it->template get<T>();
}

template <class T>
void optionalMember(const json::OrderedJson& j, const char* key, std::optional<T>& out) {
  if (!j.contains(key)) return;
  // A key that is present but null yields an optional holding 0, since member leaves the value
  // untouched.
  T value{};
  member(j, key, value);
  out = value;
}

}  // namespace

Result<Resp> decodeResp(std::string_view body) {
  // Malformed text and a member's type error both arrive as exceptions, and both leave here as a
  // failed Result.
  try {
    auto j = json::OrderedJson::parse(body);
    if (!j.is_object()) return fail(errors::format("cannot decode {} into the answer envelope", j.type_name()));
    Resp r;
    member(j, "status", r.status);
    member(j, "msg", r.msg);
    if (auto it = j.find("data"); it != j.end()) r.data = *it;
    optionalMember(j, "id", r.id);
    optionalMember(j, "total", r.total);
    if (auto it = j.find("list"); it != j.end()) r.list = *it;
    return r;
  } catch (const std::exception& e) {
    return fail(errors::make(e.what()));
  }
}

void to_json(json::OrderedJson& j, const Resp& r) {
  j = json::OrderedJson::object();
  j["status"] = r.status;
  j["msg"] = r.msg;
  if (r.data) j["data"] = *r.data;
  if (r.id) j["id"] = *r.id;
  if (r.total) j["total"] = *r.total;
  if (r.list) j["list"] = *r.list;
}

void to_json(json::OrderedJson& j, const LocalStatus& s) {
  j = json::OrderedJson::object();
  j["msg"] = s.msg;
  j["status"] = s.status;
  if (s.data) j["data"] = *s.data;
}

LocalStatus localFailure(std::string msg) {
  return LocalStatus{.msg = std::move(msg), .status = kLocalFailure};
}

void to_json(json::OrderedJson& j, const Answer& a) {
  // The alternative held selects the overload, so the page gets the record itself with no wrapper
  // around it.
  std::visit([&j](const auto& v) { to_json(j, v); }, a.value);
}

}  // namespace mireval::cloud_client
