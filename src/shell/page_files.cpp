/*
 * Answers three questions about serving a page file: which file a request target names, whether
 * the client takes gzip, and how long the file may be cached. The functions keep no state and
 * allocate nothing: they cut string_views into smaller ones, so what they return points into the
 * caller's data or into constants. Unclear input falls to the cautious side for caching, where a
 * name that does not look hashed is checked again each time.
 */
#include "shell/page_files.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace mireval::shell {
namespace {

// 31536000 seconds is 365 days.
constexpr std::string_view kKeptForAYear = "public, max-age=31536000, immutable";
constexpr std::string_view kCheckedEachTime = "no-cache";
constexpr std::size_t kHashLength = 8;  // the bundler's [hash]: base64url

// Strips only spaces and tabs, the optional white space that HTTP allows around list items and
// parameters.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values,
  // which bytes above 127 can be.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The q value of one coding's parameters ("q=0.5"); 1 when absent or unreadable.
double qualityOf(std::string_view params) {
  // Takes one parameter per turn and shortens params before the checks, so that continue always
  // moves on. "level=1; q=0.5" skips the first parameter and returns 0.5; "q=" and "q=abc" do not
  // parse and count as 1.
  while (!params.empty()) {
    auto end = params.find(';');
    auto param = trim(params.substr(0, end));
    params = end == std::string_view::npos ? std::string_view{} : params.substr(end + 1);
    if (param.size() < 2 || std::tolower(static_cast<unsigned char>(param[0])) != 'q' || param[1] != '=') continue;
    auto value = param.substr(2);
    double q = 1;
    auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), q);
    return error == std::errc{} ? q : 1;
  }
  return 1;
}

// Rejects ordinary words of the right length: "settings" and "Settings" are both eight letters but
// lower-case after the first one. A real hash that happens to look like that is only checked more
// often, while a word taken for a hash could leave a stale file in caches for a year.
bool isHash(std::string_view s) {
  if (s.size() != kHashLength) return false;
  auto base64url = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
  if (!std::ranges::all_of(s, base64url)) return false;
  // A word of the file's own name is letters of one case; a hash mixes them, or has digits.
  auto lower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
  return !std::ranges::all_of(s, lower) && !std::ranges::all_of(s.substr(1), lower);
}

}  // namespace

// The comparison is exact, including case. The result points into the caller's span and lives as
// long as its storage. A target with nothing before the query, such as "?x=1", also gives
// index.html.
const PageFile* findPageFile(std::span<const PageFile> files, std::string_view target) {
  auto path = target.substr(0, target.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";
  auto it = std::ranges::find(files, path, &PageFile::path);
  return it == files.end() ? nullptr : &*it;
}

bool acceptsGzip(std::string_view header) {
  // A coding named outright outranks "*" (RFC 9110 12.5.3): "gzip;q=0, *" refuses gzip.
  std::optional<double> gzip, any;
  // Both values are gathered before deciding, so the order of the list does not matter: "br,
  // *;q=0.5" leaves gzip unset and is accepted through the wildcard. An empty header sets neither
  // and is refused.
  while (!header.empty()) {
    auto end = header.find(',');
    auto coding = trim(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    auto semicolon = coding.find(';');
    auto name = trim(coding.substr(0, semicolon));
    auto params = semicolon == std::string_view::npos ? std::string_view{} : coding.substr(semicolon + 1);
    if (equalsIgnoringCase(name, "gzip") || equalsIgnoringCase(name, "x-gzip"))
      gzip = qualityOf(params);
    else if (name == "*")
      any = qualityOf(params);
  }
  if (gzip) return *gzip > 0;
  return any && *any > 0;
}

// For "/assets/Name-Bx3kd9Az.js" the stem is "Name-Bx3kd9Az", 13 characters; the dash is expected
// at index 13 - 8 - 1 = 4 and the last eight are tested as a hash. Cutting at the first dot treats
// "Name-Bx3kd9Az.js.map" the same way. The minimum of ten is one letter of name, the dash and the
// hash.
std::string_view cacheControlFor(std::string_view path) {
  if (!path.starts_with("/assets/")) return kCheckedEachTime;
  auto name = path.substr(path.rfind('/') + 1);
  auto stem = name.substr(0, name.find('.'));
  // "[name]-[hash]": the hash may itself hold a "-", so it is counted from the end.
  if (stem.size() < kHashLength + 2 || stem[stem.size() - kHashLength - 1] != '-') return kCheckedEachTime;
  return isHash(stem.substr(stem.size() - kHashLength)) ? kKeptForAYear : kCheckedEachTime;
}

}  // namespace mireval::shell
