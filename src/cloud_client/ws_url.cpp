/*
 * Turns the push-channel URL and the user token into a WsEndpoint, cutting the text from left to
 * right: scheme, fragment, authority, then path and query. Any part that does not fit ends the
 * parse with an error. The escaped token is added last and goes into `target` only, so `display`
 * and the error texts built here do not carry it.
 */
#include "cloud_client/ws_url.hpp"

#include <algorithm>
#include <charconv>

#include "cloud_client/cloud_urls.hpp"
#include "base/text.hpp"

namespace mireval::cloud_client {
namespace {

// The whole text must be a number from 1 to 65535: "80a" stops before the end, "65536" is out of
// range and "+80" fails because from_chars takes no plus sign.
bool validPort(std::string_view port) {
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc{} && ptr == port.data() + port.size() && value >= 1 && value <= 65535;
}

Error bad(std::string_view why) {
  return errors::format("parse push-channel URL: {}", why);
}

}  // namespace

std::string queryEscape(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : value) {
    // isalnum is undefined for negative values, and the shift below needs 0 to 255. A '/' is 0x2F,
    // so its halves 2 and 15 give "%2F".
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 0xf]);
    }
  }
  return out;
}

Result<WsEndpoint> pushChannelEndpoint(std::string_view url, std::string_view token) {
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return fail(bad("missing scheme"));
  std::string scheme = text::asciiLower(url.substr(0, schemeEnd));
  if (scheme != "ws" && scheme != "wss") return fail(bad("scheme must be ws or wss"));

  auto rest = url.substr(schemeEnd + 3);
  rest = rest.substr(0, rest.find('#'));
  auto authorityEnd = rest.find_first_of("/?");
  auto authority = rest.substr(0, authorityEnd);
  std::string_view pathAndQuery = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
  if (authority.find('@') != std::string_view::npos) return fail(bad("user information is not supported"));

  WsEndpoint e;
  e.secure = scheme == "wss";
  std::string_view port;
  if (authority.starts_with('[')) {
    // "[v6]:9000" gives the host "v6" and the port "9000"; the Host header keeps the brackets.
    auto close = authority.find(']');
    if (close == std::string_view::npos) return fail(bad("unclosed IPv6 literal"));
    e.host = authority.substr(1, close - 1);
    auto after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return fail(bad("junk after the IPv6 literal"));
    if (!after.empty()) port = after.substr(1);
  } else {
    // The first colon splits, so an IPv6 literal without brackets leaves more colons in the port
    // and is refused below.
    auto colon = authority.find(':');
    e.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (e.host.empty()) return fail(bad("missing host"));
  if (!port.empty() && !validPort(port)) return fail(bad("invalid port"));
  e.port = port.empty() ? (e.secure ? "443" : "80") : std::string{port};
  e.hostHeader = std::string{authority};
  if (auto secure = requireEncryptedUnlessLoopback(url); !secure) return fail(secure.error());

  auto queryAt = pathAndQuery.find('?');
  std::string path{pathAndQuery.substr(0, queryAt)};
  // With "?x=1" straight after the host and the token "a b", the target becomes
  // "/?x=1&app=1&token=a+b".
  if (path.empty()) path = "/";
  std::string query = queryAt == std::string_view::npos ? "" : std::string{pathAndQuery.substr(queryAt + 1)};
  if (!query.empty()) query += '&';
  query += "app=1&token=" + queryEscape(token);
  e.target = path + "?" + query;
  e.display = scheme + "://" + e.hostHeader + path;
  return e;
}

}  // namespace mireval::cloud_client
