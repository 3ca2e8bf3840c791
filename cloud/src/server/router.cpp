/*
 * Picks the handler for a request and turns its outcome into a response. handle looks in the JSON
 * table first, then among the exact raw routes, then through the prefixes, and otherwise answers a
 * 404 envelope. JSON routes pass through answerApi, which checks the login before it parses the
 * body, and turns standard exceptions from the handler into envelopes. Raw handlers run without
 * that net, so what they throw leaves handle.
 */
#include "server/router.hpp"

#include "base/log.hpp"

namespace mireval::cloud {

HttpResponse jsonResponse(const Envelope& envelope) {
  return HttpResponse{.status = envelope.httpStatus, .body = envelope.toJson().dump()};
}

// Registering a path again replaces its earlier handler and access.
void Router::api(const std::string& path, ApiHandler handler, Access access) {
  api_[path] = ApiRoute{std::move(handler), access};
}

void Router::raw(const std::string& method, const std::string& path, RawHandler handler) {
  raw_[{method, path}] = std::move(handler);
}

void Router::rawWithLogin(const std::string& method, const std::string& path, AuthedRawHandler handler) {
  // The stored handler keeps `this`, so the router must stay at the same address for as long as it
  // serves.
  raw(method, path, [this, handler = std::move(handler)](const HttpRequest& request) {
    auto caller = authenticate(request);
    if (!caller) return HttpResponse::text(401, "token refused");
    return handler(request, *caller);
  });
}

void Router::rawPrefix(const std::string& method, const std::string& prefix, RawHandler handler) {
  prefixes_.push_back({{method, prefix}, std::move(handler)});
}

namespace {
// A header without the "Bearer " prefix is taken whole as the token; the prefix is matched
// case-sensitively.
std::string bearerToken(const HttpRequest& request) {
  std::string token = request.header("authorization").value_or("");
  if (token.starts_with("Bearer ")) token.erase(0, 7);
  return token;
}
}  // namespace

std::optional<Caller> Router::authenticate(const HttpRequest& request) const {
  std::string token = bearerToken(request);
  if (token.empty()) return std::nullopt;
  return authenticator_(token);
}

HttpResponse Router::handle(const HttpRequest& request) const {
  // The lookup ignores the method, so a JSON path hides a raw route registered for the same path.
  if (auto it = api_.find(request.path); it != api_.end()) return answerApi(it->second, request);
  if (auto it = raw_.find({request.method, request.path}); it != raw_.end()) return it->second(request);
  // The first match in registration order wins: a longer prefix has to be registered before a
  // shorter one that covers it.
  for (const auto& [key, handler] : prefixes_) {
    if (key.first == request.method && request.path.starts_with(key.second)) return handler(request);
  }
  Envelope missing = envelope::failed("接口不存在");
  missing.httpStatus = 404;
  return jsonResponse(missing);
}

std::vector<std::string> Router::apiPaths() const {
  std::vector<std::string> paths;
  for (const auto& [path, route] : api_) paths.push_back(path);
  return paths;
}

HttpResponse Router::answerApi(const ApiRoute& route, const HttpRequest& request) const {
  Caller caller;
  if (route.access == Access::Account) {
    auto found = authenticate(request);
    // The flag tells a refused token (true) from a request that carried none (false).
    if (!found) return jsonResponse(envelope::loginRefused(!bearerToken(request).empty()));
    caller = *found;
  }
  json::Json body = json::Json::object();
  if (request.body.find_first_not_of(" \t\r\n") != std::string::npos) {
    auto parsed = json::parse(request.body);
    if (!parsed || !parsed->is_object()) return jsonResponse(envelope::failed("请求参数错误: 需要JSON对象"));
    body = std::move(*parsed);
  }
  try {
    // ApiCall refers to the request and to this local body, so a handler must copy what it needs
    // after returning.
    return jsonResponse(route.handler(ApiCall{request, body, caller}));
  } catch (const json::TypeError& e) {
    return jsonResponse(envelope::failed(std::string("请求参数错误: ") + e.what()));
  } catch (const nlohmann::json::exception& e) {
    // nlohmann's exceptions derive from std::exception; caught after the general handler, a bad
    // field would be answered with 500 instead of a parameter error.
    return jsonResponse(envelope::failed(std::string("请求参数错误: ") + e.what()));
  } catch (const std::exception& e) {
    // The detail, a DatabaseError's text for instance, goes to the log only; the client gets a
    // general message.
    log::info("接口 {} 出错: {}", request.path, e.what());
    Envelope broken = envelope::failed("服务器内部错误");
    broken.httpStatus = 500;
    return jsonResponse(broken);
  }
}

}  // namespace mireval::cloud
