// The requester: builds, sends and decodes one exchange with the cloud API. Every call is a fresh libcurl
// exchange (base/http_client) with the fixed header set, a 600-second overall limit and gzip decoding.
// Thread-safe: exchanges are independent; the token is replaced whole (a login) while others read it.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/context.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "cloud_client/envelope.hpp"

namespace mireval::cloud_client {

inline constexpr std::chrono::seconds kExchangeLimit{600};

// A request value: any JSON value, or none (then no body is sent).
using Body = std::optional<json::OrderedJson>;

// The outcome of Request: the envelope or the error, and the HTTP status (0 when no answer arrived).
struct Reply {
  Result<Resp> envelope;
  long status{0};
};

// The outcome of RequestBinary: the raw body whatever the status, or the transport error.
struct BinaryReply {
  Result<std::string> body;
  long status{0};
};

class API {
 public:
  // `baseUrl` is the origin without a trailing slash (ApiBaseUrl()); `token` may be empty (logged out).
  API(std::string baseUrl, std::string token);

  // The token sent in the Authorization header (Apikey). Never log it.
  std::string Apikey() const;
  void setApikey(std::string token);
  const std::string& baseUrl() const { return baseUrl_; }

  // One JSON exchange without cancellation. Status 200 with a decodable envelope succeeds; any other
  // status fails with "访问失败 <status>"; a transport failure fails with status 0.
  Reply Request(const std::string& method, const std::string& path, const Body& body) const;

  // As Request, but asks for audio, runs under `context` (a cancelled context fails with the context's
  // own error) and returns the body raw with its status, without a status check.
  BinaryReply RequestBinary(const ContextPtr& context, const std::string& method, const std::string& path,
                            const Body& body) const;

 private:
  struct Exchange;
  Result<Exchange> exchange(const ContextPtr& context, const std::string& accept, const std::string& method,
                            const std::string& path, const Body& body) const;

  std::string baseUrl_;
  mutable std::mutex mutex_;
  std::string token_;
};

// Decodes the envelope's `data` into `target`: a given error is passed on unchanged; status 2 decodes
// `data` (an absent `data` fails as empty input); any other status fails with the envelope's `msg`.
template <class T>
Status ParseResponse(T& target, const Result<Resp>& envelope) {
  if (!envelope) return fail(envelope.error());
  if (envelope->status != kStatusSuccess) return fail(errors::make(envelope->msg));
  if (!envelope->data) return fail(errors::make("unexpected end of JSON input"));
  auto decoded = json::decodeValue<T>(json::Json(*envelope->data));
  if (!decoded) return fail(decoded.error());
  target = std::move(*decoded);
  return {};
}

}  // namespace mireval::cloud_client
