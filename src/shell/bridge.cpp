#include "shell/bridge.hpp"

#include "base/log.hpp"

namespace mireval::shell {
namespace {

json::OrderedJson resultMessage(const json::Json& id, const Result<json::OrderedJson>& r) {
  json::OrderedJson out{{"type", "result"}, {"id", json::OrderedJson::parse(id.dump())}, {"ok", r.has_value()}};
  if (r) {
    out["value"] = *r;
  } else {
    out["error"] = r.error().message();
  }
  return out;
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

}  // namespace

void Bridge::handle(std::string_view message, Reply reply) {
  auto parsed = json::parse(message);
  if (!parsed || !parsed->is_object()) {
    log::line("bridge: a message that is not a JSON object was dropped");
    return;
  }
  const auto& m = *parsed;
  auto type = m.value("type", std::string{});
  if (type == "call") {
    auto id = m.value("id", json::Json{});
    auto service = m.value("service", std::string{});
    auto method = m.value("method", std::string{});
    auto args = m.value("args", json::Json::array());
    executor_.post([this, id, service, method, args, reply = std::move(reply)] {
      reply(resultMessage(id, bindings_.call(service, method, args)).dump());
    });
  } else if (type == "emit") {
    bus_.emitFromPage(m.value("name", std::string{}), pageArgs(m.value("data", json::Json{})));
  } else if (type == "window") {
    if (windowOp_) windowOp_(m);
  } else {
    log::info("bridge: unknown message type \"{}\" dropped", type);
  }
}

std::string Bridge::eventMessage(std::string_view name, const json::Json& args) {
  return json::Json{{"type", "event"}, {"name", name}, {"data", args}}.dump();
}

}  // namespace mireval::shell
