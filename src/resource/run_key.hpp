// The per-run key that admits a caller to the program's loopback servers (the resource server and the
// browser-mode bridge). Host and Origin checks keep web pages out; the key keeps out every other process
// and every other user of the machine, who can forge any header but cannot read this process's memory,
// its environment or what it printed to its own terminal.
//
// Who gets the key: the page, through the channel that already trusts it (the address browser mode
// prints, the script the desktop window injects); children, through the environment variable below.
// How a caller presents it: the query parameter "key" (media addresses), the header X-Mireval-Key (local
// processes), or the cookie mireval_key (set for the page by browser mode; cookies do not tell ports
// apart, so the page's media requests to the resource server carry it too).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mireval::resource {

inline constexpr const char* kRunKeyVariable = "MIREVAL_RUN_KEY";
inline constexpr std::string_view kRunKeyHeader = "X-Mireval-Key";
inline constexpr std::string_view kRunKeyCookie = "mireval_key";
inline constexpr std::string_view kRunKeyQuery = "key";

// This run's key: 32 bytes from the system's CSPRNG as 64 hexadecimal digits, made on the first call and
// put into the environment so that every child inherits it. A key of at least 32 hexadecimal digits that
// the program's parent put there already is kept, so a test harness may choose it. The first call
// changes the environment: make it while no other thread reads the environment. Thread-safe after it.
const std::string& runKey();

// Whether one of the three presentations carries exactly `key` (compared in constant time). `query` is
// the raw query string, `header` the X-Mireval-Key value, `cookies` the Cookie header. An empty key
// admits nobody.
bool presentsKey(std::string_view key, std::string_view query, const std::optional<std::string>& header,
                 const std::optional<std::string>& cookies);

// The value of the query parameter "key" in a raw query string, decoded; empty when absent.
std::string queryKey(std::string_view query);

// A Set-Cookie value that hands the page the key for its later requests to this host's loopback
// servers: HttpOnly, and SameSite=Strict so that no other site's page makes the browser send it.
std::string keyCookie(std::string_view key);

}  // namespace mireval::resource
