/*
 * Decides whether a Host or Origin header value names this server on loopback, with its exact
 * port.
 */
#include "shell/loopback_origin.hpp"

#include <array>
#include <string>

#include "base/text.hpp"

namespace mireval::shell {

bool isOwnHost(std::string_view host, uint16_t port) {
  static constexpr std::array<std::string_view, 3> kNames{"127.0.0.1", "localhost", "[::1]"};
  auto suffix = ":" + std::to_string(port);
  // The port is required: for 31322, "localhost:31322" leaves "localhost" to compare, while a bare
  // "localhost" is refused.
  if (!host.ends_with(suffix)) return false;
  auto name = host.substr(0, host.size() - suffix.size());
  for (auto known : kNames) {
    if (text::equalsIgnoreCase(name, known)) return true;
  }
  return false;
}

bool isOwnOrigin(std::string_view origin, uint16_t port) {
  constexpr std::string_view kScheme{"http://"};
  // An https origin or "null" fails here.
  if (!origin.starts_with(kScheme)) return false;
  return isOwnHost(origin.substr(kScheme.size()), port);
}

}  // namespace mireval::shell
