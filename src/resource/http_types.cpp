/*
 * Lookups and setters for the request and reply records, and two builders for simple answers.
 * Header names are compared without regard to case, over lists that keep the order of insertion
 * and may hold a name twice. The builders start from a default Reply and fill it in.
 */
#include "resource/http_types.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <cctype>

namespace mireval::resource {
namespace {}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (text::equalsIgnoreCase(k, name)) return v;
  }
  return std::nullopt;
}

std::size_t Request::headerCount(std::string_view name) const {
  return std::count_if(headers.begin(), headers.end(),
                       [&](const auto& h) { return text::equalsIgnoreCase(h.first, name); });
}

std::string_view Request::path() const {
  std::string_view t{target};
  // Without a "?" find gives npos and substr takes the whole target. The view points into target,
  // so it must not outlive the request.
  return t.substr(0, t.find('?'));
}

std::string_view Request::query() const {
  std::string_view t{target};
  auto q = t.find('?');
  return q == std::string_view::npos ? std::string_view{} : t.substr(q + 1);
}

// Overwrites the first match in place, keeping its position and the spelling of its name;
// otherwise appends.
void Reply::setHeader(std::string name, std::string value) {
  for (auto& [k, v] : headers) {
    if (text::equalsIgnoreCase(k, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> Reply::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (text::equalsIgnoreCase(k, name)) return v;
  }
  return std::nullopt;
}

// Counts the pieces even when omitBody is set, which gives HEAD its Content-Length.
uint64_t Reply::contentLength() const {
  uint64_t total = 0;
  for (const auto& p : pieces) total += p.size();
  return total;
}

void Reply::setText(std::string text) {
  pieces.clear();
  pieces.push_back(BodyPiece{.text = std::move(text)});
}

Reply jsonReply(int status, const json::Json& body) {
  Reply r;
  r.status = status;
  r.setHeader("Content-Type", "application/json; charset=utf-8");
  // A path that is not UTF-8 (a file name in another encoding, a forged request) is answered with its
  // undecodable bytes replaced rather than with a failure.
  r.setText(body.dump(-1, ' ', false, json::Json::error_handler_t::replace));
  return r;
}

Reply emptyReply(int status) {
  Reply r;
  r.status = status;
  return r;
}

}  // namespace mireval::resource
