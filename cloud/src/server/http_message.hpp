// Plain HTTP request and response values, free of any network library, so that every endpoint area
// can be written and tested without the server's heavy headers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mireval::cloud {

struct HttpRequest {
  std::string method;                                        // upper case, as sent
  std::string path;                                          // the target without its query, percent-decoded
  std::map<std::string, std::string> query;                  // decoded; a repeated key keeps its last value
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string peer;  // the client's address, for "last_ip"

  // The first header of that name (case-insensitive), or nothing.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
  int status{200};
  std::string contentType{"application/json; charset=utf-8"};
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type and Content-Length

  static HttpResponse text(int status, std::string body);
  static HttpResponse bytes(std::string contentType, std::string body);
};

// Splits "path?query" and decodes both. A malformed escape is kept as written.
void splitTarget(std::string_view target, std::string& path, std::map<std::string, std::string>& query);
std::string percentDecode(std::string_view text, bool plusIsSpace);

}  // namespace mireval::cloud
