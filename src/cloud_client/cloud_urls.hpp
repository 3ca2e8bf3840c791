// Where the cloud service lives: the build's settings, overridable per run through the environment
// variables MIREVAL_API_URL and MIREVAL_WS_URL (read on every call, so read them once when building the
// services). Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mireval::cloud_client {

// The HTTPS origin of the cloud API, without a trailing slash.
std::string ApiBaseUrl();
// Whether the build or the environment names a cloud at all.
bool CloudConfigured();
// From now on the cloud at `apiUrl` with its push channel at `wsUrl`, whatever the build and the
// environment say: for a cloud the program starts itself. Call before the services are built.
void UseCloud(std::string apiUrl, std::string wsUrl);
// The push channel's wss URL (path "/ws").
std::string PushChannelUrl();

// "localhost", any 127.0.0.0/8 address and ::1 (with or without brackets).
bool isLoopbackHost(std::string_view host);

// The token travels in the Authorization header and in the push channel's query, so it may only leave
// the machine encrypted: https (wss) anywhere, plain http (ws) only to a loopback host. Fails with a text
// naming the scheme and host, never the query.
Status requireEncryptedUnlessLoopback(std::string_view url);

// The host of an absolute URL ("scheme://host[:port][/…]"); IPv6 literals keep their brackets.
std::string hostOf(std::string_view url);

}  // namespace mireval::cloud_client
