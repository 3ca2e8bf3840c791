// Who may talk to the browser-mode server: a page loaded from this very server. Another site open in the
// same browser (DNS rebinding, a page on another local port) must not reach the bridge, which can read
// and delete files.
#pragma once

#include <cstdint>
#include <string_view>

namespace mireval::shell {

// The Host header names this server on loopback: "127.0.0.1:PORT", "localhost:PORT" or "[::1]:PORT".
bool isOwnHost(std::string_view host, uint16_t port);
// The Origin header is this server's own origin ("http://" + an own host).
bool isOwnOrigin(std::string_view origin, uint16_t port);

}  // namespace mireval::shell
