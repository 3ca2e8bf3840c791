/*
 * Decodes parts of a request target through url::percentDecode, whose flag is false for paths and
 * true for query text, where "+" is a blank.
 */
#include "resource/url_decode.hpp"

#include "base/url.hpp"

namespace mireval::resource {

std::optional<std::string> decodePath(std::string_view text) {
  return url::percentDecode(text, false);
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    // Pairs are cut before decoding, so an escaped "%26" stays inside its value.
    auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto eq = pair.find('=');
    auto key = url::percentDecode(pair.substr(0, eq), true);
    if (!key || *key != name) continue;
    auto value = url::percentDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
    if (value) return value;
  }
  return std::nullopt;
}

}  // namespace mireval::resource
