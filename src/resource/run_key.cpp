/*
 * Makes the key once per process and checks what callers present against it. runKey() inherits or
 * draws the key through makeRunKey(), which also leaves a newly drawn one in the environment.
 * presentsKey() tries the query, then the header, then the cookies; one match is enough, and each
 * path ends in sameKey(). keyCookie() writes the cookie that cookiesCarry() reads back on later
 * requests.
 */
#include "resource/run_key.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/crypto.hpp"
#include "base/environment.hpp"
#include "base/os.hpp"
#include "resource/url_decode.hpp"

namespace mireval::resource {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kShortestInheritedKey = 32;  // hexadecimal digits: 128 bits

bool isHexKey(std::string_view text) {
  return text.size() >= kShortestInheritedKey &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, a byte above 0x7f would be negative and index before kDigits; as
    // unsigned, 0xaf gives "af".
    auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 0xf];
  }
  return out;
}

std::string makeRunKey() {
  std::string key = environment::get(kRunKeyVariable);
  // An inherited value that is too short or not hexadecimal is replaced below, in the environment
  // too, so children and this process hold the same key.
  if (isHexKey(key)) return key;
  key = hex(crypto::randomBytes(kKeyBytes));
  os::setEnvironment(kRunKeyVariable, key);
  return key;
}

// Equal texts, in a time that does not depend on where they first differ.
bool sameKey(std::string_view presented, std::string_view key) {
  // The length check also keeps presented[i] in range below.
  if (key.empty() || presented.size() != key.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(presented[i] ^ key[i]);
  return diff == 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool cookiesCarry(std::string_view cookies, std::string_view key) {
  while (!cookies.empty()) {
    auto semicolon = cookies.find(';');
    auto pair = trim(cookies.substr(0, semicolon));
    cookies = semicolon == std::string_view::npos ? std::string_view{} : cookies.substr(semicolon + 1);
    auto eq = pair.find('=');
    // A cookie of the right name with a wrong value does not end the search, since a later one of
    // the same name may still match.
    if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == kRunKeyCookie &&
        sameKey(trim(pair.substr(eq + 1)), key)) {
      return true;
    }
  }
  return false;
}

}  // namespace

const std::string& runKey() {
  static const std::string key = makeRunKey();
  return key;
}

std::string queryKey(std::string_view query) {
  // An absent parameter and an empty one look the same here; sameKey() refuses both.
  return queryValue(query, kRunKeyQuery).value_or(std::string{});
}

bool presentsKey(std::string_view key, std::string_view query, const std::optional<std::string>& header,
                 const std::optional<std::string>& cookies) {
  if (key.empty()) return false;
  if (sameKey(queryKey(query), key)) return true;
  if (header && sameKey(trim(*header), key)) return true;
  return cookies && cookiesCarry(*cookies, key);
}

std::string keyCookie(std::string_view key) {
  std::string cookie{kRunKeyCookie};
  cookie.append("=").append(key).append("; Path=/; HttpOnly; SameSite=Strict");
  return cookie;
}

}  // namespace mireval::resource
