// One HTTP exchange over libcurl: a fresh handle per call, headers sent exactly in the order given, an
// optional overall time limit, gzip answers decoded, multipart uploads, bodies kept in memory or streamed
// to a file, and cancellation through a context that aborts the transfer at once. Thread-safe: calls are
// independent and may run in parallel.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"

namespace mireval::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// How long any exchange may take to connect: a peer that never answers the connection fails here
// instead of holding a caller for the whole overall limit.
inline constexpr std::chrono::seconds kConnectLimit{30};

struct MultipartPart {
  std::string name;
  std::string data;         // the part's bytes, unless filePath is set
  std::string filePath;     // streamed from this file when not empty
  std::string fileName;     // the filename attribute; empty for a plain field
  std::string contentType;  // optional
};

struct Request {
  std::string method{"GET"};
  std::string url;
  Headers headers;                                          // sent in this order, after curl's Host
  std::optional<std::string> body;                          // none: no body at all
  std::vector<MultipartPart> multipart;                     // when not empty: a multipart/form-data body
  std::chrono::milliseconds timeout{0};                     // overall limit; 0 = none
  std::chrono::milliseconds connectTimeout{kConnectLimit};  // until the connection stands (TLS included)
  ContextPtr context;                                       // optional; cancelling aborts the exchange at once
  bool decodeGzip{false};      // decode a gzip answer (send "Accept-Encoding: gzip" yourself)
  bool followRedirects{true};  // http and https only, at most 10
  std::string downloadTo;      // when set, the body is written to this file, not kept
  // Called with bytes sent so far and in all while uploading; return false to abort.
  std::function<bool(int64_t sent, int64_t total)> onUploadProgress;
};

struct Response {
  long status{0};
  Headers headers;   // of the last answer, names as received
  std::string body;  // empty when streamed to a file

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// A loopback URL (localhost, 127.0.0.0/8, [::1]) never goes through a proxy named by the environment;
// other URLs follow http_proxy / https_proxy / no_proxy as curl reads them.
// Fails when no answer arrived (transport failure, time limit, cancellation) or the answer could not be
// read (including a bad gzip stream); any HTTP status is an answer, not a failure. When the context
// was cancelled the error is the context's own ("context canceled").
Result<Response> perform(const Request& request);

}  // namespace mireval::http
