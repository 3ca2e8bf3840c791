// The route table: every endpoint area registers its paths here at start-up, before serving begins
// (registration is not thread-safe; lookups afterwards are). JSON endpoints get the body decoded, the
// login checked and their answer wrapped in the envelope; raw endpoints answer bytes of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "server/envelope.hpp"
#include "server/http_message.hpp"

namespace mireval::cloud {

// The account a request acts for, and the token it came with (needed to derive per-login keys).
struct Caller {
  int64_t accountId{0};
  std::string token;
};

struct ApiCall {
  const HttpRequest& request;
  const json::Json& body;  // always an object; an empty body reads as {}
  Caller caller;           // accountId 0 on public endpoints

  // A body field by the record rules: missing or null gives T's zero value, a wrong type throws
  // json::TypeError, which the router answers with status 1.
  template <class T>
  T get(const char* key) const {
    T value{};
    json::field(body, key, value);
    return value;
  }
  bool has(const char* key) const { return body.contains(key) && !body.at(key).is_null(); }
};

enum class Access { Public, Account };

using ApiHandler = std::function<Envelope(const ApiCall&)>;
using RawHandler = std::function<HttpResponse(const HttpRequest&)>;
using AuthedRawHandler = std::function<HttpResponse(const HttpRequest&, const Caller&)>;
// Looks a user token up; nothing when it is unknown or logged out.
using Authenticator = std::function<std::optional<Caller>(const std::string& token)>;

class Router {
 public:
  explicit Router(Authenticator authenticator) : authenticator_{std::move(authenticator)} {}

  // A JSON endpoint, any method. Without a valid token an Account endpoint answers status 99.
  void api(const std::string& path, ApiHandler handler, Access access = Access::Account);
  // A raw endpoint for one method and one exact path.
  void raw(const std::string& method, const std::string& path, RawHandler handler);
  // A raw endpoint that needs a login; a missing or refused token gets HTTP 401.
  void rawWithLogin(const std::string& method, const std::string& path, AuthedRawHandler handler);
  // A raw endpoint for every path under a prefix ending in "/".
  void rawPrefix(const std::string& method, const std::string& prefix, RawHandler handler);

  // The caller named by the Authorization header, if its token is valid.
  std::optional<Caller> authenticate(const HttpRequest& request) const;
  HttpResponse handle(const HttpRequest& request) const;
  // Every JSON endpoint's path, in order.
  std::vector<std::string> apiPaths() const;

 private:
  struct ApiRoute {
    ApiHandler handler;
    Access access;
  };
  HttpResponse answerApi(const ApiRoute& route, const HttpRequest& request) const;

  Authenticator authenticator_;
  std::map<std::string, ApiRoute> api_;
  std::map<std::pair<std::string, std::string>, RawHandler> raw_;
  std::vector<std::pair<std::pair<std::string, std::string>, RawHandler>> prefixes_;
};

HttpResponse jsonResponse(const Envelope& envelope);

}  // namespace mireval::cloud
