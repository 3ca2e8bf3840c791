/*
 * Turns a method, path and optional JSON value into one HTTP exchange and the answer into a reply.
 * Request and RequestBinary both go through exchange, which encodes the body, checks the URL, adds
 * the headers and performs the call; they differ in the accepted type, the context and how they
 * treat the status. Failures travel as Result values. The token is the one piece of changing
 * state, and it is read and replaced under the mutex.
 */
#include "cloud_client/api.hpp"

#include "base/http_client.hpp"
#include "cloud_client/cloud_urls.hpp"

namespace mireval::cloud_client {
namespace {

constexpr const char* kAcceptJson = "application/json, text/plain, */*";
constexpr const char* kAcceptAudio = "audio/wav, audio/*, */*";
constexpr const char* kUserAgent = "ZUVO V3.0";

// Tells no body from a null body: an empty Body gives nullopt, while one holding JSON null gives
// the text "null". An exception from dump becomes an error value, so callers have one way of
// failing to handle.
Result<std::optional<std::string>> encodeBody(const Body& body) {
  if (!body) return std::optional<std::string>{};
  try {
    return std::optional<std::string>{body->dump()};
  } catch (const std::exception& e) {
    return fail(errors::make(e.what()));
  }
}

}  // namespace

// Defined here so that the header needn't include the HTTP client.
struct API::Exchange {
  http::Response response;
};

API::API(std::string baseUrl, std::string token) : baseUrl_{std::move(baseUrl)}, token_{std::move(token)} {}

// Returns a copy made under the lock; a reference could change under the reader during a login.
std::string API::Apikey() const {
  std::lock_guard lock{mutex_};
  return token_;
}

void API::setApikey(std::string token) {
  std::lock_guard lock{mutex_};
  token_ = std::move(token);
}

Result<API::Exchange> API::exchange(const ContextPtr& context, const std::string& accept, const std::string& method,
                                    const std::string& path, const Body& body) const {
  auto encoded = encodeBody(body);
  if (!encoded) return fail(encoded.error());
  auto url = baseUrl_ + path;
  // The check stands before the request is built, so a rejected URL ends the call before the token
  // is put in a header.
  if (auto secure = requireEncryptedUnlessLoopback(url); !secure) return fail(secure.error());

  // The token is read at this point: a setApikey during the exchange affects later calls, not this
  // one. The gzip header and decodeGzip belong together, as the callers expect plain bytes.
  http::Request request{
      .method = method,
      .url = std::move(url),
      .headers = {{"Accept", accept},
                  {"Content-Type", "application/json; charset=utf-8"},
                  {"Accept-Encoding", "gzip"},
                  {"Authorization", Apikey()},
                  {"User-Agent", kUserAgent}},
      .body = std::move(*encoded),
      .timeout = kExchangeLimit,
      .context = context,
      .decodeGzip = true,
  };
  auto response = http::perform(request);
  if (!response) return fail(response.error());
  return Exchange{std::move(*response)};
}

Reply API::Request(const std::string& method, const std::string& path, const Body& body) const {
  auto done = exchange(nullptr, kAcceptJson, method, path, body);
  if (!done) return Reply{fail(done.error()), 0};
  const auto& response = done->response;
  // The body of such an answer isn't decoded: a 404 gives "访问失败 404" with status 404, whereas a
  // failed transport above gives status 0.
  if (response.status != 200) {
    return Reply{fail(errors::format("访问失败 {}", response.status)), response.status};
  }
  return Reply{decodeResp(response.body), response.status};
}

BinaryReply API::RequestBinary(const ContextPtr& context, const std::string& method, const std::string& path,
                               const Body& body) const {
  auto done = exchange(context, kAcceptAudio, method, path, body);
  if (!done) {
    // After the caller's context ended, its own error explains the failure better than the transport's.
    if (context && context->err()) return BinaryReply{fail(*context->err()), 0};
    return BinaryReply{fail(done.error()), 0};
  }
  // An answer with status 500 also lands here with its body, so callers must look at the status
  // before using the bytes as audio.
  return BinaryReply{std::move(done->response.body), done->response.status};
}

}  // namespace mireval::cloud_client
