/*
 * Runs a real resource server on a free loopback port and checks its answers over HTTP: files,
 * ranges, conditional requests, the public folder, Host checks and the narration callback. Most
 * requests go through request(), which adds the run key, so a refusal has to come from something
 * else. The server's callbacks write into lists in the fixture under a mutex, and a latch holds
 * narrations back until a test opens it. TearDown opens the latch if needed and then destroys the
 * server.
 */
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "base/http_client.hpp"
#include "base/json.hpp"
#include "base/utf8_path.hpp"
#include "raw_connection.hpp"
#include "resource/resource_server.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace mireval::resource {
namespace {

namespace fs = std::filesystem;

struct Narration {
  int64_t id{0};
  std::string status;
  std::optional<std::string> msg, path;
};

// The page encodes a path once as a URI component.
std::string encodeComponent(const std::string& s) {
  std::string out;
  // Keeps the characters that JavaScript's encodeURIComponent keeps. In the fixture's file name
  // '+' becomes %2B and '%' becomes %25, so decoding twice or wrongly would name another file.
  for (unsigned char c : s) {
    if (std::isalnum(c) || std::string_view{"-_.!~*'()"}.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

class ResourceServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = startServer(0);
    ASSERT_TRUE(server_);
    content_.resize(100000);
    // The letters repeat every 26 bytes, so a slice from a wrong offset nearly always differs:
    // byte 50000 is 'c', since 50000 % 26 is 2.
    for (std::size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>('a' + i % 26);
    // A Chinese name: on Windows the path must reach the system as UTF-16, never through the ANSI code page.
    video_ = utf8_path::textOf(dir_.path() / utf8_path::pathOf("媒体 a+b %41 & c.mp4"));
    test::writeFile(utf8_path::pathOf(video_), content_);
  }

  // Returns null when start() fails. Both callbacks capture the fixture, so a second server
  // reports into the same lists as the first.
  std::unique_ptr<ResourceServer> startServer(uint16_t port) {
    auto server = std::make_unique<ResourceServer>(ResourceServerOptions{
        .port = port,
        .publicDir = dir_ / "public",
        .onNarrate =
            [this](int64_t id, std::string status, std::optional<std::string> msg, std::optional<std::string> path) {
              // Waits before taking the mutex. In the other order a held-back callback would keep
              // mutex_ locked, and a test that looks at narrations_ before opening the latch would
              // block for good.
              release_.wait();
              std::lock_guard lock{mutex_};
              narrations_.push_back({id, status, msg, path});
              changed_.notify_all();
            },
        .notify =
            [this](std::string_view title, std::string_view message) {
              std::lock_guard lock{mutex_};
              notifications_.emplace_back(std::string{title} + "|" + std::string{message});
            }});
    if (!server->start()) return nullptr;
    return server;
  }

  std::string url(const std::string& target) const {
    return fmt::format("http://127.0.0.1:{}{}", server_->port(), target);
  }

  // Presents the run key, as the page and the program's children do.
  http::Response request(const std::string& target, http::Headers headers = {}, std::string method = "GET",
                         std::optional<std::string> body = std::nullopt) {
    // Appended to whatever headers the test passes, so forged Host or Origin headers are tried
    // together with a valid key.
    headers.emplace_back("X-Mireval-Key", runKey());
    auto r = http::perform({.method = method,
                            .url = url(target),
                            .headers = std::move(headers),
                            .body = body,
                            .timeout = std::chrono::seconds(10)});
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : http::Response{};
  }

  http::Response postCallback(const std::string& body, http::Headers headers = {{"Content-Type", "application/json"}}) {
    return request("/callback/narrate", std::move(headers), "POST", body);
  }

  std::string fileTarget(const std::string& path) { return "/file?file=" + encodeComponent(path); }

  test::TempDir dir_;
  std::string content_;
  std::string video_;
  // Has a count of one: closed at the start of each test, and opened for good by a single
  // count_down.
  test::Latch release_{1};
  // Guards narrations_ and notifications_, which the server's callbacks fill; changed_ is
  // signalled when a narration is added.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Narration> narrations_;
  std::vector<std::string> notifications_;
  std::unique_ptr<ResourceServer> server_;

  void TearDown() override {
    // A callback may still be waiting on the latch when the server is destroyed, so it is opened
    // first. A test that has already opened it used up the only count, hence the check.
    if (release_.try_wait() == false) release_.count_down();
    server_.reset();
  }
};

TEST_F(ResourceServerTest, FileErrorsAnswerJsonWithSortedKeys) {
  struct Case {
    std::string target;
    long status;
    std::string body;
  };
  fs::create_directories(dir_ / "folder");
  const std::string missing = (dir_ / "nope.mp4").string();
  const std::string folder = (dir_ / "folder").string();
  // A missing parameter and an empty one give the same answer. Bodies are compared as exact text,
  // so the order of the keys counts too.
  const Case cases[] = {
      {"/file", 400, R"({"error":"文件路径参数不能为空"})"},
      {"/file?file=", 400, R"({"error":"文件路径参数不能为空"})"},
      {fileTarget(missing), 404, json::Json{{"error", "文件不存在"}, {"path", missing}}.dump()},
      {fileTarget(folder), 400, json::Json{{"error", "请求的路径是目录，不是文件"}, {"path", folder}}.dump()},
  };
  for (const auto& c : cases) {
    auto r = request(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  }
}

TEST_F(ResourceServerTest, ServesExactlyThePathEncodedOnceWithItsValidators) {
  auto r = request(fileTarget(video_));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, content_);
  EXPECT_EQ(r.header("Content-Type"), "video/mp4");
  EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
  EXPECT_TRUE(r.header("Last-Modified"));
  EXPECT_TRUE(r.header("ETag"));

  auto head = request(fileTarget(video_), {}, "HEAD");
  EXPECT_EQ(head.status, 200);
  // HEAD must announce the length that GET would send, here 100000, and yet carry no body.
  EXPECT_EQ(head.header("Content-Length"), std::to_string(content_.size()));
  EXPECT_TRUE(head.body.empty());
}

TEST_F(ResourceServerTest, RangesAnswerPartialContentAsRfc9110Says) {
  // Both ends are included: 50099 - 50000 + 1 = 100 bytes.
  auto middle = request(fileTarget(video_), {{"Range", "bytes=50000-50099"}});
  EXPECT_EQ(middle.status, 206);
  EXPECT_EQ(middle.body, content_.substr(50000, 100));
  EXPECT_EQ(middle.header("Content-Range"), "bytes 50000-50099/100000");

  auto suffix = request(fileTarget(video_), {{"Range", "bytes=-10"}});
  EXPECT_EQ(suffix.status, 206);
  EXPECT_EQ(suffix.body, content_.substr(99990));

  auto beyond = request(fileTarget(video_), {{"Range", "bytes=100000-"}});
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(beyond.header("Content-Range"), "bytes */100000");

  auto several = request(fileTarget(video_), {{"Range", "bytes=0-4,99995-"}});
  EXPECT_EQ(several.status, 206);
  auto type = several.header("Content-Type").value_or("");
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary="));
  // The server chooses the boundary, so it is taken from the header before the expected body can
  // be built.
  const std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(several.body, fmt::format("--{0}\r\nContent-Type: video/mp4\r\nContent-Range: bytes 0-4/100000\r\n\r\n{1}"
                                      "\r\n--{0}\r\nContent-Type: video/mp4\r\nContent-Range: bytes 99995-99999/100000"
                                      "\r\n\r\n{2}\r\n--{0}--\r\n",
                                      boundary, content_.substr(0, 5), content_.substr(99995)));
  // The length covers the delimiters and part headers too, not just the ten bytes of content.
  EXPECT_EQ(several.header("Content-Length"), std::to_string(several.body.size()));
}

TEST_F(ResourceServerTest, ConditionalRequestsUseTheValidators) {
  auto first = request(fileTarget(video_));
  // The validators are sent back just as the server wrote them, so this test does not depend on
  // the form of the tag.
  const std::string modified = first.header("Last-Modified").value_or("");
  const std::string tag = first.header("ETag").value_or("");

  auto unchanged = request(fileTarget(video_), {{"If-Modified-Since", modified}});
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_TRUE(unchanged.body.empty());
  EXPECT_EQ(request(fileTarget(video_), {{"If-None-Match", tag}}).status, 304);
  // The file was written during this test, so it has changed since 1994: If-Modified-Since gets
  // the full answer, and If-Unmodified-Since with the same date fails with 412.
  EXPECT_EQ(request(fileTarget(video_), {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}).status, 200);
  EXPECT_EQ(request(fileTarget(video_), {{"If-Unmodified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}).status, 412);

  // A range for a representation the client no longer holds gets the whole file.
  auto stale = request(fileTarget(video_), {{"Range", "bytes=0-9"}, {"If-Range", "\"other\""}});
  EXPECT_EQ(stale.status, 200);
  EXPECT_EQ(stale.body.size(), content_.size());
  // With the current tag the same range is honoured, so the 200 above is due to the tag that did
  // not match.
  EXPECT_EQ(request(fileTarget(video_), {{"Range", "bytes=0-9"}, {"If-Range", tag}}).status, 206);
}

TEST_F(ResourceServerTest, StreamsRangesBeyondFourGigabytesOfASparseFile) {
  const std::string huge = (dir_ / "huge.mkv").string();
  { std::ofstream{huge}; }
  // Sets the size without writing content; the added part reads as zeros. The size exceeds 2^32 =
  // 4294967296, so an offset cut to 32 bits would turn 4999999990 into 705032694.
  fs::resize_file(huge, 5'000'000'000ULL);
  auto tail = request(fileTarget(huge), {{"Range", "bytes=4999999990-"}});
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, std::string(10, '\0'));
  EXPECT_EQ(tail.header("Content-Range"), "bytes 4999999990-4999999999/5000000000");
  // HEAD checks the full size without transferring five gigabytes.
  EXPECT_EQ(request(fileTarget(huge), {}, "HEAD").header("Content-Length"), "5000000000");
}

TEST_F(ResourceServerTest, PublicFolderServesFilesButNothingOutsideIt) {
  test::writeFile(dir_ / "public" / "app.css", "body{}");
  test::writeFile(dir_ / "secret.txt", "secret");
  auto css = request("/public/app.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.body, "body{}");
  EXPECT_EQ(css.header("Content-Type"), "text/css; charset=utf-8");
  // %2e is '.' and %2f is '/', so the first two targets decode to ../secret.txt. That file exists,
  // so a path that left the folder would find it. "/public/" names the folder itself, which is not
  // served either.
  for (const char* target : {"/public/%2e%2e/secret.txt", "/public/..%2fsecret.txt", "/public/", "/public/none"}) {
    EXPECT_EQ(request(target).status, 404) << target;
  }
}

TEST_F(ResourceServerTest, RefusesRequestsThatDoNotNameThisServer) {
  // A foreign site that rebinds its DNS name to 127.0.0.1 still sends its own name as Host.
  auto rebound = request(fileTarget(video_), {{"Host", fmt::format("evil.example:{}", server_->port())}});
  EXPECT_EQ(rebound.status, 403);
  // The port must match as well as the address; the next line shows that localhost is accepted as
  // a name.
  EXPECT_EQ(request(fileTarget(video_), {{"Host", "127.0.0.1:1"}}).status, 403);
  EXPECT_EQ(request(fileTarget(video_), {{"Host", fmt::format("localhost:{}", server_->port())}}).status, 200);
}

TEST_F(ResourceServerTest, CallbackAnswersBeforeTheEngineActs) {
  auto r = postCallback(R"({"id":42,"status":"SUCCESS","msg":null,"path":"/out/v.mp4"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"msg":"ok","status":2})");
  {
    // The latch is still closed, so the callback cannot have added anything yet.
    std::lock_guard lock{mutex_};
    EXPECT_TRUE(narrations_.empty());  // the callback is still held back, yet the caller has its answer
  }
  release_.count_down();
  std::unique_lock lock{mutex_};
  // The predicate is tested before waiting, so a narration that arrived before this line is not
  // missed.
  ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(5), [&] { return !narrations_.empty(); }));
  EXPECT_EQ(narrations_[0].id, 42);
  EXPECT_EQ(narrations_[0].status, "SUCCESS");
  // A JSON null must arrive as an empty optional, not as the text "null".
  EXPECT_FALSE(narrations_[0].msg);
  EXPECT_EQ(narrations_[0].path, "/out/v.mp4");
}

TEST_F(ResourceServerTest, CallbackRefusesBadOrForgedBodies) {
  auto notJson = postCallback("id=1");
  // A body that cannot be parsed still gets HTTP 200; the refusal is status 1 in the JSON, with a
  // message.
  EXPECT_EQ(notJson.status, 200);
  auto answer = json::Json::parse(notJson.body);
  EXPECT_EQ(answer["status"], 1);
  EXPECT_FALSE(answer["msg"].get<std::string>().empty());

  // Key and body are valid here, so the foreign Origin alone leads to the 403. The next request
  // has no Origin and fails only for its content type: browsers send text/plain to other sites
  // without asking first.
  auto crossSite = postCallback(R"({"id":1,"status":"FAIL"})",
                                {{"Content-Type", "application/json"}, {"Origin", "https://evil.example"}});
  EXPECT_EQ(crossSite.status, 403);
  EXPECT_EQ(json::Json::parse(crossSite.body)["status"], 1);
  auto formPost = postCallback(R"({"id":1,"status":"FAIL"})", {{"Content-Type", "text/plain"}});
  EXPECT_EQ(formPost.status, 415);
  EXPECT_EQ(json::Json::parse(formPost.body)["status"], 1);

  // Without opening the latch the list would stay empty even if a body had been accepted. The
  // short sleep gives such a callback time to show up.
  release_.count_down();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard lock{mutex_};
  EXPECT_TRUE(narrations_.empty());
}

TEST_F(ResourceServerTest, ASecondServerOnTheSamePortNotifiesAndTheFirstKeepsServing) {
  // The port is taken, so start() fails and startServer returns null after the notification has
  // been recorded.
  auto second = startServer(server_->port());
  EXPECT_FALSE(second);
  {
    std::lock_guard lock{mutex_};
    ASSERT_EQ(notifications_.size(), 1u);
    EXPECT_EQ(notifications_[0], "资源服务启动失败|请确认软件是否被重复打开");
  }
  EXPECT_EQ(request(fileTarget(video_)).status, 200);
}

TEST_F(ResourceServerTest, OneConnectionServesRequestAfterRequest) {
  test::RawConnection connection{server_->port()};
  ASSERT_TRUE(connection.connected());
  const std::string ask =
      fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nX-Mireval-Key: {}\r\nRange: bytes=0-2\r\n\r\n",
                  fileTarget(video_), server_->port(), runKey());
  // The second round fails if the first answer left bytes behind or the server closed the
  // connection.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(connection.send(ask));
    const std::string head = connection.readHead();
    EXPECT_TRUE(head.starts_with("HTTP/1.1 206")) << "round " << round << ": " << head;
    bool closed = false;
    EXPECT_EQ(connection.readBody(3, closed), content_.substr(0, 3)) << "round " << round;
    ASSERT_FALSE(closed) << "round " << round;
  }
}

TEST_F(ResourceServerTest, MalformedRequestsGet400AndTheServerGoesOn) {
  {
    test::RawConnection connection{server_->port()};
    ASSERT_TRUE(connection.connected());
    // This request also lacks the key and names a wrong Host, yet the answer is 400 and not 403: a
    // malformed head is refused before those checks count.
    ASSERT_TRUE(connection.send("GET /file HTTP/1.1\r\nHost: x\r\nContent-Length: banana\r\n\r\n"));
    EXPECT_TRUE(connection.readHead().starts_with("HTTP/1.1 400"));
  }
  EXPECT_EQ(request(fileTarget(video_)).status, 200);
}

}  // namespace
}  // namespace mireval::resource
