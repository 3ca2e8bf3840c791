/*
 * Works out the addresses of the cloud API and its push channel, and decides whether a URL may be
 * used without encryption. Each address comes from the first source that is not empty: the one set
 * through UseCloud, then the environment variable, then the build's value. The encryption check
 * takes scheme and host out of the URL and accepts a plain scheme only for a loopback host.
 */
#include "cloud_client/cloud_urls.hpp"
#include "base/text.hpp"
#include "base/environment.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>

#ifndef MIREVAL_DEFAULT_API_URL
#error "MIREVAL_DEFAULT_API_URL must come from the build settings"
#endif
#ifndef MIREVAL_DEFAULT_WS_URL
#error "MIREVAL_DEFAULT_WS_URL must come from the build settings"
#endif

namespace mireval::cloud_client {
namespace {

// An empty string means nothing was chosen, so UseCloud with an empty address puts that address
// back on the environment and build settings.
struct ChosenCloud {
  std::mutex mutex;
  std::string api;
  std::string ws;
};

ChosenCloud& chosen() {
  static ChosenCloud cloud;
  return cloud;
}

std::string setting(const char* variable, std::string_view builtIn) {
  auto v = environment::get(variable);
  return v.empty() ? std::string{builtIn} : v;
}

// The member pointer picks the API or the push channel address, so both follow the same lookup.
// The chosen value is copied while the lock is held.
std::string chosenOr(std::string ChosenCloud::*field, const char* variable, std::string_view builtIn) {
  {
    std::lock_guard lock{chosen().mutex};
    if (!(chosen().*field).empty()) return chosen().*field;
  }
  return setting(variable, builtIn);
}

// A URL without "://" gives an empty scheme, which requireEncryptedUnlessLoopback refuses.
std::string_view schemeOf(std::string_view url) {
  auto at = url.find("://");
  return at == std::string_view::npos ? std::string_view{} : url.substr(0, at);
}

// Four dotted decimal parts, each 0-255, the first 127.
bool isLoopbackV4(std::string_view host) {
  int parts[4]{};
  for (int i = 0; i < 4; ++i) {
    // The first three parts end at a dot and the last takes all that remains, so "127.0.0.1.5"
    // leaves "1.5" for it, where from_chars stops at the dot and the host is refused.
    auto end = i < 3 ? host.find('.') : host.size();
    if (end == std::string_view::npos || end == 0 || end > 3) return false;
    auto digits = host.substr(0, end);
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parts[i]);
    if (ec != std::errc{} || ptr != digits.data() + digits.size() || parts[i] > 255) return false;
    host.remove_prefix(i < 3 ? end + 1 : end);
  }
  return parts[0] == 127;
}

// ::1 in any of its spellings: all groups zero but a last group of 1.
bool isLoopbackV6(std::string_view host) {
  if (host.find(':') == std::string_view::npos) return false;
  if (host.find_first_not_of("0123456789abcdefABCDEF:") != std::string_view::npos) return false;
  auto last = host.rfind(':');
  auto tail = host.substr(last + 1);
  auto head = host.substr(0, last);
  bool headZero = head.find_first_not_of("0:") == std::string_view::npos;
  // The only character that is not a zero must be the final 1: "1" and "0001" pass, "11" and "10"
  // do not.
  bool tailOne = !tail.empty() && tail.find_first_not_of('0') == tail.size() - 1 && tail.back() == '1';
  int groups = static_cast<int>(std::count(host.begin(), host.end(), ':'));
  // Without "::" all eight groups must be written out, which takes seven colons, as in
  // "0:0:0:0:0:0:0:1".
  bool complete = host.find("::") != std::string_view::npos || groups == 7;
  return headZero && tailOne && complete;
}

}  // namespace

std::string ApiBaseUrl() {
  auto url = chosenOr(&ChosenCloud::api, "MIREVAL_API_URL", MIREVAL_DEFAULT_API_URL);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string PushChannelUrl() {
  return chosenOr(&ChosenCloud::ws, "MIREVAL_WS_URL", MIREVAL_DEFAULT_WS_URL);
}

bool CloudConfigured() {
  return !setting("MIREVAL_API_URL", MIREVAL_DEFAULT_API_URL).empty();
}

void UseCloud(std::string apiUrl, std::string wsUrl) {
  std::lock_guard lock{chosen().mutex};
  chosen().api = std::move(apiUrl);
  chosen().ws = std::move(wsUrl);
}

bool isLoopbackHost(std::string_view host) {
  // hostOf keeps the brackets of an IPv6 literal, and isLoopbackV6 rejects them as foreign
  // characters.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (text::equalsIgnoreCase(host, "localhost")) return true;
  return isLoopbackV4(host) || isLoopbackV6(host);
}

std::string hostOf(std::string_view url) {
  auto at = url.find("://");
  if (at == std::string_view::npos) return {};
  auto rest = url.substr(at + 3);
  // The path and query are cut off first, so an "@" in them can't be taken for the end of the user
  // part.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto userinfo = rest.rfind('@'); userinfo != std::string_view::npos) rest = rest.substr(userinfo + 1);
  // Colons inside the brackets are not port separators: "[::1]:8080" gives "[::1]". With no
  // closing bracket, npos + 1 wraps to 0 and the host is empty.
  if (rest.starts_with('[')) return std::string{rest.substr(0, rest.find(']') + 1)};
  return std::string{rest.substr(0, rest.find(':'))};
}

Status requireEncryptedUnlessLoopback(std::string_view url) {
  auto scheme = schemeOf(url);
  if (text::equalsIgnoreCase(scheme, "https") || text::equalsIgnoreCase(scheme, "wss")) return {};
  auto host = hostOf(url);
  if ((text::equalsIgnoreCase(scheme, "http") || text::equalsIgnoreCase(scheme, "ws")) && isLoopbackHost(host))
    return {};
  return fail(errors::format("拒绝以未加密的 {} 连接云服务 {}: 只有本机地址可以不加密", scheme, host));
}

}  // namespace mireval::cloud_client
