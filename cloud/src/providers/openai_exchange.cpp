/*
 * Carries one POST to a provider and sorts what can go wrong into CallFailure values. post adds
 * the address, time limits and key, then performs the request. No answer goes to transportFailure,
 * a status outside 2xx to statusFailure, and any 2xx answer back to the caller, who judges its
 * body and reports a bad one through malformed.
 */
#include "providers/openai_exchange.hpp"

#include <algorithm>
#include <cctype>

#include "base/json.hpp"

namespace mireval::cloud::openai {
namespace {

constexpr size_t kReasonChars = 200;

// The first `limit` UTF-8 characters of `text`, never cutting one in half.
std::string firstChars(std::string_view text, size_t limit) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes look like 10xxxxxx and are not counted. The cut falls before the
    // first character over the limit: "aéb" with limit 2 gives "aé", three bytes.
    bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && characters++ == limit) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// A provider may quote the key back in its error text. An empty key must return early, since
// find("") matches everywhere and the loop would not end.
std::string scrubbed(std::string text, const std::string& key) {
  if (key.empty()) return text;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
    text.replace(at, key.size(), "***");
  return text;
}

// The provider's own words: {"error": {"message"}} or {"error": "..."} as most servers send them,
// otherwise the start of the body.
std::string reasonOf(const std::string& body) {
  auto parsed = json::Json::parse(body, nullptr, false);
  // A body that is not JSON parses to a discarded value, fails this test and falls through to the
  // plain text below.
  if (parsed.is_object() && parsed.contains("error")) {
    const auto& error = parsed["error"];
    if (error.is_object() && error.value("message", json::Json()).is_string()) return error["message"];
    if (error.is_string()) return error;
  }
  std::string reason = firstChars(body, kReasonChars);
  // Line breaks and tabs become spaces so that the reason fits on one line of a message.
  std::replace_if(
      reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return trimmed(reason);
}

std::optional<std::chrono::seconds> retryAfterOf(const http::Response& response) {
  auto value = response.header("Retry-After");
  auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
  // Only the seconds form; a date would need the server's clock to agree with ours.
  if (!value || value->empty() || value->size() > 9 || !std::all_of(value->begin(), value->end(), digit)) {
    return std::nullopt;
  }
  return std::chrono::seconds(std::stol(*value));
}

// With an empty reason the message ends at the status, as in "语音服务返回 502", without a dangling
// colon.
CallFailure statusFailure(const http::Response& response, std::string_view service, const std::string& key) {
  std::string reason = scrubbed(reasonOf(response.body), key);
  std::string message = reason.empty() ? fmt::format("{}返回 {}", service, response.status)
                                       : fmt::format("{}返回 {}: {}", service, response.status, reason);
  CallFailure failure{.error = Error(std::move(message), "provider-status"),
                      .status = static_cast<int>(response.status)};
  if (response.status == 429) failure.retryAfter = retryAfterOf(response);
  return failure;
}

// The transport's own text names only the URL, never a header; it stays attached as the cause.
CallFailure transportFailure(const Error& cause, bool outlasted, std::string_view service) {
  // Tested first, so a call canceled after its limit is still reported as canceled and not as a
  // timeout.
  if (errors::isCanceled(cause)) return CallFailure{.error = cause};
  auto shared = std::make_shared<const Error>(cause);
  if (outlasted) return CallFailure{.error = Error(fmt::format("{}超时", service), "provider-timeout", shared)};
  return CallFailure{.error = Error(fmt::format("{}无法连接", service), "provider-unreachable", shared)};
}

}  // namespace

// Blank-only text gives an empty string. For "  hi \n" the first and last kept positions are 2 and
// 3, so the length is 3 - 2 + 1 = 2.
std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlank) - first + 1));
}

CallFailure malformed(std::string_view service, std::string_view what) {
  return CallFailure{.error = Error(fmt::format("{}的回答无法识别: {}", service, what), "provider-malformed")};
}

// The request is taken by value, so the fields set here never reach the caller's copy. path must
// start with a slash, as it is joined straight onto provider.url.
CallResult<http::Response> post(const HttpProvider& provider, const std::string& path, http::Request request,
                                std::string_view service) {
  const std::string key = provider.key();
  const auto limit = std::chrono::milliseconds(std::chrono::seconds(provider.timeoutSeconds));
  request.method = "POST";
  request.url = provider.url + path;
  request.timeout = limit;
  // Connecting never gets longer than the whole call may take.
  request.connectTimeout = std::min<std::chrono::milliseconds>(limit, http::kConnectLimit);
  // A provider without a key gets no Authorization header at all.
  if (!key.empty()) request.headers.emplace_back("Authorization", "Bearer " + key);
  // A steady clock, so that a change of the system time cannot fake or hide a timeout.
  const auto began = std::chrono::steady_clock::now();
  auto answer = http::perform(request);
  if (!answer) {
    // The transport names a time limit only in its prose ("... timed out after ..."); the clock backs it up.
    bool outlasted = answer.error().message().find("timed out") != std::string::npos ||
                     std::chrono::steady_clock::now() - began >= limit;
    return std::unexpected(transportFailure(answer.error(), outlasted, service));
  }
  if (answer->status < 200 || answer->status > 299) return std::unexpected(statusFailure(*answer, service, key));
  return std::move(*answer);
}

}  // namespace mireval::cloud::openai
