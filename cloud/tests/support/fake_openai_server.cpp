/*
 * Plays the provider's side of an HTTP exchange for tests. A request is recorded and given its
 * scripted answer under one lock, waiting tests are woken, and only then is the answer held back
 * if it has a delay or hang. The lock guards the queues, defaults, recorded requests and the
 * stopping flag, and one condition variable serves both new requests and shutdown. The destructor
 * relies on that to release held answers before the members they use go away.
 */
#include "fake_openai_server.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "server/http_server.hpp"

namespace mireval::cloud::test {

CannedAnswer CannedAnswer::json(const json::Json& body, int status) {
  return CannedAnswer{.status = status, .body = body.dump()};
}

CannedAnswer CannedAnswer::bytes(std::string body, std::string contentType) {
  return CannedAnswer{.contentType = std::move(contentType), .body = std::move(body)};
}

CannedAnswer CannedAnswer::error(int status, const std::string& message) {
  return json({{"error", {{"message", message}, {"type", "invalid_request_error"}}}}, status);
}

CannedAnswer CannedAnswer::hangs() {
  return CannedAnswer{.hang = true};
}

CannedAnswer chatAnswer(const std::string& content) {
  json::Json message = {{"role", "assistant"}, {"content", content}};
  return CannedAnswer::json(
      {{"id", "chatcmpl-fake"},
       {"object", "chat.completion"},
       {"choices", json::Json::array({{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}})}});
}

CannedAnswer transcriptionAnswer(const std::vector<FakeSegment>& segments) {
  json::Json list = json::Json::array();
  std::string text;
  for (const FakeSegment& s : segments) {
    // The size is read before the new entry is added, so the ids count from 0.
    list.push_back({{"id", list.size()}, {"start", s.start}, {"end", s.end}, {"text", s.text}});
    text += s.text;
  }
  // Takes the end of the last segment as the length, so segments must be passed in time order;
  // ends of 2.5 and 6 give 6, and no segments give 0.
  double duration = segments.empty() ? 0.0 : segments.back().end;
  return CannedAnswer::json(
      {{"task", "transcribe"}, {"language", "chinese"}, {"duration", duration}, {"text", text}, {"segments", list}});
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Only the name asked for is lowered, because the recorded names already are. The first match
    // wins when a header is repeated.
    if (key == text::asciiLower(name)) return value;
  }
  return std::nullopt;
}

const MultipartPart* RecordedRequest::part(std::string_view name) const {
  auto found = std::find_if(parts.begin(), parts.end(), [&](const MultipartPart& p) { return p.name == name; });
  return found == parts.end() ? nullptr : &*found;
}

json::Json RecordedRequest::json() const {
  // With exceptions switched off, a bad body yields a discarded value, which is turned into null
  // here.
  auto parsed = json::Json::parse(body, nullptr, false);
  return parsed.is_discarded() ? json::Json() : parsed;
}

Result<std::unique_ptr<FakeOpenAiServer>> FakeOpenAiServer::start() {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<FakeOpenAiServer> fake(new FakeOpenAiServer());
  ServerHooks hooks;
  // The hook keeps a bare pointer to the object. It stays valid because the destructor stops the
  // server and waits for running answers.
  hooks.handle = [raw = fake.get()](const HttpRequest& request) { return raw->answer(request); };
  auto server = HttpServer::start(ServerOptions{.threads = 1}, std::move(hooks), fake->executor_);
  if (!server) return fail(server.error());
  fake->server_ = std::move(*server);
  return fake;
}

FakeOpenAiServer::~FakeOpenAiServer() {
  // server_ is still null when start failed, and the half-built object is destroyed all the same.
  if (server_) server_->stop();
  {
    // Setting the flag under the lock means a holder cannot check it, miss the change and then
    // sleep through the notification.
    std::lock_guard lock{mutex_};
    stopping_ = true;
  }
  changed_.notify_all();
  // Running answers still use the mutex and the condition variable, so they must finish before the
  // members are destroyed.
  executor_.waitIdle();
}

std::string FakeOpenAiServer::url() const {
  return fmt::format("http://127.0.0.1:{}/v1", port());
}

uint16_t FakeOpenAiServer::port() const {
  return server_->port();
}

void FakeOpenAiServer::enqueue(const std::string& path, CannedAnswer answer) {
  std::lock_guard lock{mutex_};
  queues_[path].push_back(std::move(answer));
}

void FakeOpenAiServer::setDefault(const std::string& path, CannedAnswer answer) {
  std::lock_guard lock{mutex_};
  defaults_[path] = std::move(answer);
}

std::vector<RecordedRequest> FakeOpenAiServer::requests() const {
  std::lock_guard lock{mutex_};
  return requests_;
}

std::vector<RecordedRequest> FakeOpenAiServer::requests(const std::string& path) const {
  std::lock_guard lock{mutex_};
  std::vector<RecordedRequest> matching;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(matching),
               [&](const RecordedRequest& r) { return r.path == path; });
  return matching;
}

bool FakeOpenAiServer::waitForRequests(const std::string& path, size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock{mutex_};
  // Counts the whole history, not just arrivals after the call, so it returns at once if enough
  // requests came earlier.
  return changed_.wait_for(lock, limit, [&] {
    return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                             [&](const RecordedRequest& r) { return r.path == path; })) >= count;
  });
}

// The caller must hold mutex_. With one queued answer and a default, the first request takes the
// queued one and later ones get a copy of the default.
CannedAnswer FakeOpenAiServer::nextAnswer(const std::string& path) {
  auto queue = queues_.find(path);
  if (queue != queues_.end() && !queue->second.empty()) {
    CannedAnswer next = std::move(queue->second.front());
    queue->second.pop_front();
    return next;
  }
  if (auto fallback = defaults_.find(path); fallback != defaults_.end()) return fallback->second;
  return CannedAnswer::error(404, "no answer scripted for " + path);
}

// Takes the lock itself, so it must be called without it. Waiting releases the lock, which lets
// other requests proceed. Arrivals also notify, but the predicate looks at stopping_ alone, so
// they do not shorten a delay.
void FakeOpenAiServer::holdFor(const CannedAnswer& answer) {
  std::unique_lock lock{mutex_};
  if (answer.hang) {
    changed_.wait(lock, [&] { return stopping_; });
  } else if (answer.delay.count() > 0) {
    changed_.wait_for(lock, answer.delay, [&] { return stopping_; });
  }
}

HttpResponse FakeOpenAiServer::answer(const HttpRequest& request) {
  RecordedRequest recorded{
      .method = request.method, .path = request.path, .headers = request.headers, .body = request.body, .parts = {}};
  auto contentType = request.header("content-type");
  // Lower case is for the comparison only; the parser gets the original header, since a multipart
  // boundary is case-sensitive.
  if (contentType && text::asciiLower(*contentType).starts_with("multipart/form-data")) {
    if (auto parts = parseMultipart(*contentType, request.body)) recorded.parts = std::move(*parts);
  }
  CannedAnswer canned;
  {
    // Recording and choosing under one lock keeps the recorded order in step with the order in
    // which queued answers are handed out.
    std::lock_guard lock{mutex_};
    requests_.push_back(std::move(recorded));
    canned = nextAnswer(request.path);
  }
  // Notifying before the hold lets waitForRequests see a request whose answer hangs.
  changed_.notify_all();
  holdFor(canned);
  HttpResponse response{
      .status = canned.status, .contentType = canned.contentType, .body = canned.body, .headers = canned.headers};
  return response;
}

}  // namespace mireval::cloud::test
