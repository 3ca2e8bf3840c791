#include "shell/bridge.hpp"

#include <optional>

#include "base/log.hpp"
#include "shell/json_depth.hpp"

namespace mireval::shell {
namespace {

// The contract's deepest message (a storyboard inside a cloud request) nests about ten levels; a deeper
// one would only make every later dump recurse without bound.
constexpr std::size_t kMaxNesting = 64;

using Dump = json::Json::error_handler_t;

// A field the page must send as text: empty when absent, nothing when present with another type.
std::optional<std::string> textField(const json::Json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end()) return std::string{};
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An argument list, or nothing when the field holds something else than a list (absent or null: none).
std::optional<json::Json> listField(const json::Json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || it->is_null()) return json::Json::array();
  if (!it->is_array()) return std::nullopt;
  return *it;
}

bool isCallId(const json::Json& id) {
  return id.is_null() || id.is_number() || id.is_string();
}

// Values and errors may hold bytes of file names that are not UTF-8; they reach the page replaced,
// never as a failure to answer.
std::string resultMessage(const json::Json& id, const Result<json::OrderedJson>& r) {
  json::OrderedJson out{{"type", "result"}, {"ok", r.has_value()}};
  out["id"] = json::OrderedJson::parse(id.dump());
  if (r) {
    out["value"] = *r;
  } else {
    out["error"] = r.error().message();
  }
  return out.dump(-1, ' ', false, Dump::replace);
}

events::Args pageArgs(const json::Json& data) {
  events::Args args;
  if (data.is_array()) {
    for (const auto& v : data) args.emplace_back(v);
  } else if (!data.is_null()) {
    args.emplace_back(data);
  }
  return args;
}

void drop(std::string_view why) {
  log::info("bridge: {}; the message was dropped", why);
}

}  // namespace

void Bridge::handle(std::string_view message, Reply reply) {
  if (!nestingWithin(message, kMaxNesting)) return drop("a message nested too deeply");
  auto parsed = json::parse(message);
  if (!parsed || !parsed->is_object()) return drop("a message that is not a JSON object");
  try {
    dispatch(*parsed, std::move(reply));
  } catch (const std::exception& e) {
    // Every field is checked before use; this only keeps a slip from ending the program.
    drop(e.what());
  }
}

void Bridge::dispatch(const json::Json& m, Reply reply) {
  auto type = textField(m, "type");
  if (!type) return drop("\"type\" is not text");
  if (*type == "call") {
    auto id = m.contains("id") ? m["id"] : json::Json{};
    auto service = textField(m, "service");
    auto method = textField(m, "method");
    auto args = listField(m, "args");
    if (!isCallId(id) || !service || !method || !args) return drop("a call with a field of the wrong type");
    executor_.post([this, id, service = std::move(*service), method = std::move(*method), args = std::move(*args),
                    reply = std::move(reply)] {
      auto answer = resultMessage(id, bindings_.call(service, method, args));
      if (reply) reply(std::move(answer));
    });
  } else if (*type == "emit") {
    auto name = textField(m, "name");
    if (!name) return drop("an emission whose \"name\" is not text");
    bus_.emitFromPage(*name, pageArgs(m.contains("data") ? m["data"] : json::Json{}));
  } else if (*type == "window") {
    auto op = textField(m, "op");
    auto args = listField(m, "args");
    if (!op || !args) return drop("a window operation with a field of the wrong type");
    if (windowOp_) windowOp_(json::Json{{"type", "window"}, {"op", *op}, {"args", *args}});
  } else {
    log::info("bridge: unknown message type \"{}\" dropped", json::Json(*type).dump(-1, ' ', false, Dump::replace));
  }
}

std::string Bridge::eventMessage(std::string_view name, const json::Json& args) {
  return json::Json{{"type", "event"}, {"name", name}, {"data", args}}.dump(-1, ' ', false, Dump::replace);
}

}  // namespace mireval::shell
