/*
 * Looks up headers, builds simple responses and takes request targets apart. Splitting cuts the
 * raw target at its separators first and decodes the pieces afterwards, so an escaped separator
 * stays inside its key or value.
 */
#include "server/http_message.hpp"

#include "base/url.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <cctype>

namespace mireval::cloud {
namespace {}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (text::equalsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

HttpResponse HttpResponse::text(int status, std::string body) {
  return HttpResponse{.status = status, .contentType = "text/plain; charset=utf-8", .body = std::move(body)};
}

HttpResponse HttpResponse::bytes(std::string contentType, std::string body) {
  return HttpResponse{.status = 200, .contentType = std::move(contentType), .body = std::move(body)};
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  // A malformed escape is kept as sent rather than refusing the request.
  return url::percentDecode(text, plusIsSpace).value_or(std::string{text});
}

void splitTarget(std::string_view target, std::string& path, std::map<std::string, std::string>& query) {
  auto mark = target.find('?');
  // Without a '?', mark is npos and substr takes the whole target. A '+' stays a plus in the path
  // but becomes a space in the query.
  path = percentDecode(target.substr(0, mark), false);
  if (mark == std::string_view::npos) return;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    // For "a=1&b=x%26y&&c" the loop stores a as "1", b as "x&y" and c as an empty value; the empty
    // pair between the two ampersands has no key and is skipped.
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    std::string key = percentDecode(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1), true);
    if (!key.empty()) query[key] = value;
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
}

}  // namespace mireval::cloud
