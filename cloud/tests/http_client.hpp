// A small HTTP client for tests, speaking to the cloud on 127.0.0.1 the way the desktop client
// does (raw token in Authorization, JSON bodies, multipart uploads with a "Token" header).
#pragma once

#include <string>

#include "base/json.hpp"

namespace mireval::cloud::test {

struct HttpResult {
  long status{0};  // 0 when no answer arrived
  std::string body;
  std::string contentType;

  json::Json json() const { return json::Json::parse(body, nullptr, false); }
};

HttpResult httpGet(const std::string& url);
HttpResult httpPost(const std::string& url, const std::string& body, const std::string& token = {});
HttpResult httpUpload(const std::string& url, const std::string& uploadToken, const std::string& fileName,
                      const std::string& bytes);

}  // namespace mireval::cloud::test
