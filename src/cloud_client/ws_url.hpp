// The push channel's address split into what a connection needs, with the login query attached.
// Internal to the cloud module; pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mireval::cloud_client {

struct WsEndpoint {
  bool secure{false};      // wss
  std::string host;        // without brackets for IPv6 literals
  std::string port;        // explicit or the scheme's default
  std::string hostHeader;  // host[:port] as the Host header carries it
  std::string target;      // path and query; never log it (it holds the token)
  std::string display;     // scheme://host[:port]/path, safe to log
};

// Parses a ws:// or wss:// URL (plain ws only for loopback hosts) and appends the query "app=1&token=…"
// (keys in ascending order, values percent-encoded) to any query the URL already has.
Result<WsEndpoint> pushChannelEndpoint(std::string_view url, std::string_view token);

// Percent-encoding for a query value: unreserved characters stay, a blank becomes '+', the rest %XX.
std::string queryEscape(std::string_view value);

}  // namespace mireval::cloud_client
