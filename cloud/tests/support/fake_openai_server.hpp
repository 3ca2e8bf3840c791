// A real OpenAI-compatible server on 127.0.0.1 (ephemeral port) for tests of anything that calls a
// provider: the transcription, chat and speech endpoints answer from a script the test sets per path,
// and every request is recorded with its headers, body and multipart parts. No path is special: the
// test decides what each one answers. Thread-safe; requests are answered on threads of its own, so a
// scripted delay or hang holds only the request it answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/executor.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "server/http_message.hpp"
#include "server/multipart.hpp"

namespace mireval::cloud {
class HttpServer;
}

namespace mireval::cloud::test {

// One scripted answer. `delay` holds it back; `hang` holds it until the server stops (the caller's own
// time limit is what ends the exchange).
struct CannedAnswer {
  int status{200};
  std::string contentType{"application/json"};
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
  bool hang{false};

  static CannedAnswer json(const json::Json& body, int status = 200);
  static CannedAnswer bytes(std::string body, std::string contentType = "audio/mpeg");
  // The OpenAI error shape: {"error": {"message", "type"}}.
  static CannedAnswer error(int status, const std::string& message);
  static CannedAnswer hangs();
};

// The answers of the endpoints' usual shapes.
// {"choices": [{"index": 0, "message": {"role": "assistant", "content": ...}, "finish_reason": "stop"}]}
CannedAnswer chatAnswer(const std::string& content);
struct FakeSegment {
  double start{0};
  double end{0};
  std::string text;
};
// A verbose_json transcription: {"text", "language", "duration", "segments": [{"id", "start", "end", "text"}]}.
CannedAnswer transcriptionAnswer(const std::vector<FakeSegment>& segments);

struct RecordedRequest {
  std::string method;
  std::string path;                                          // as received, e.g. "/v1/audio/speech"
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::vector<MultipartPart> parts;  // empty unless the body was multipart/form-data

  std::optional<std::string> header(std::string_view name) const;
  // The first part of that form field, or nullptr.
  const MultipartPart* part(std::string_view name) const;
  // The body as JSON; null when it is not JSON.
  json::Json json() const;
};

class FakeOpenAiServer {
 public:
  // Fails only when no loopback port can be bound.
  static Result<std::unique_ptr<FakeOpenAiServer>> start();
  // Stops serving, releases held answers and waits for their threads.
  ~FakeOpenAiServer();
  FakeOpenAiServer(const FakeOpenAiServer&) = delete;
  FakeOpenAiServer& operator=(const FakeOpenAiServer&) = delete;

  // "http://127.0.0.1:PORT/v1": the base URL a provider is configured with.
  std::string url() const;
  uint16_t port() const;

  // Paths are full request paths ("/v1/chat/completions"). Queued answers are used once each, in
  // order; when a path's queue is empty its default answers, and without one a 404 in the error shape.
  void enqueue(const std::string& path, CannedAnswer answer);
  void setDefault(const std::string& path, CannedAnswer answer);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(const std::string& path) const;
  // Waits until at least `count` requests to `path` have arrived; false when the limit passed first.
  bool waitForRequests(const std::string& path, size_t count, std::chrono::milliseconds limit);

 private:
  FakeOpenAiServer() = default;
  HttpResponse answer(const HttpRequest& request);
  CannedAnswer nextAnswer(const std::string& path);
  // Waits out a delay or hang; returns early when the server stops.
  void holdFor(const CannedAnswer& answer);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_{false};
  std::map<std::string, std::deque<CannedAnswer>> queues_;
  std::map<std::string, CannedAnswer> defaults_;
  std::vector<RecordedRequest> requests_;
  Executor executor_{16};
  std::unique_ptr<HttpServer> server_;
};

}  // namespace mireval::cloud::test
