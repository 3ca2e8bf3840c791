/*
 * Sends the tests' GET, JSON and upload requests through the shared HTTP client. Each goes through
 * the local perform(), which reduces the response to an HttpResult. A request that gets no
 * response does not throw: it yields a default result with status 0, which a test can compare like
 * any other status.
 */
#include "http_client.hpp"

#include "base/http_client.hpp"

namespace mireval::cloud::test {
namespace {

HttpResult perform(http::Request request) {
  // Bounds each request, so a server that stops answering fails a test instead of hanging it.
  request.timeout = std::chrono::seconds(60);
  auto response = http::perform(request);
  if (!response) return {};
  return HttpResult{.status = response->status,
                    .body = std::move(response->body),
                    .contentType = response->header("content-type").value_or("")};
}

}  // namespace

HttpResult httpGet(const std::string& url) {
  return perform({.url = url});
}

HttpResult httpPost(const std::string& url, const std::string& body, const std::string& token) {
  return perform({.method = "POST",
                  .url = url,
                  .headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Authorization", token}},
                  .body = body});
}

HttpResult httpUpload(const std::string& url, const std::string& uploadToken, const std::string& fileName,
                      const std::string& bytes) {
  return perform({.method = "POST",
                  .url = url,
                  .headers = {{"Token", uploadToken}, {"Accept", "application/json"}},
                  .multipart = {{.name = "file", .data = bytes, .fileName = fileName}}});
}

}  // namespace mireval::cloud::test
