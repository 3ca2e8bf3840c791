// One exchange with an OpenAI-compatible endpoint, shared by every call of the client: the key into the
// Authorization header, the provider's time limit, and every way the exchange can fall short turned
// into a CallFailure whose text names the service in the user's words. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/http_client.hpp"
#include "providers/openai_client.hpp"

namespace mireval::cloud::openai {

// POSTs `request` (its method, URL and time limits are set here) and hands back a 2xx answer. The
// provider's reason for any other status reaches the text with the key scrubbed out.
CallResult<http::Response> post(const HttpProvider& provider, const std::string& path, http::Request request,
                                std::string_view service);

// `text` without blanks and line breaks at either end.
std::string trimmed(std::string_view text);

// A 2xx answer that cannot be used.
CallFailure malformed(std::string_view service, std::string_view what);

}  // namespace mireval::cloud::openai
