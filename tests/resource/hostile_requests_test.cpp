// The resource server as another process or user of this machine would try it: every request forges
// what it can (Host, Origin, cookies), and only this run's key opens the server.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/http_client.hpp"
#include "base/json.hpp"
#include "base/utf8_path.hpp"
#include "resource/resource_server.hpp"
#include "support/temp_dir.hpp"

namespace mireval::resource {
namespace {

// Encodes every byte, letters included ('a' becomes %61), so a path with spaces, backslashes or
// bytes that are not UTF-8 can travel in a URL.
std::string percentEncoded(std::string_view s) {
  std::string out;
  for (unsigned char c : s) out += fmt::format("%{:02X}", c);
  return out;
}

class HostileRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key is set here, so the cases know the right value and can build near misses from it.
    // onNarrate only counts its calls, and the test ends by expecting none.
    server_ = std::make_unique<ResourceServer>(
        ResourceServerOptions{.port = 0,
                              .publicDir = dir_ / "public",
                              .key = kKey,
                              .onNarrate = [this](int64_t, std::string, std::optional<std::string>,
                                                  std::optional<std::string>) { ++narrations_; }});
    ASSERT_TRUE(server_->start());
    test::writeFile(dir_ / "public/app.css", "body{}");
    test::writeFile(dir_ / "-h", "dash-named");
    test::writeFile(dir_ / "secret.txt", "secret");
  }

  std::string own() const { return fmt::format("127.0.0.1:{}", server_->port()); }

  http::Response send(const std::string& method, const std::string& target, http::Headers headers,
                      std::optional<std::string> body = std::nullopt) {
    // Adds the server's own address as Host unless the case forges one, so that a 403 in the other
    // cases does not come from a wrong Host.
    bool forgesHost = std::any_of(headers.begin(), headers.end(), [](const auto& h) { return h.first == "Host"; });
    if (!forgesHost) headers.insert(headers.begin(), {"Host", own()});
    auto r = http::perform({.method = method,
                            .url = "http://" + own() + target,
                            .headers = std::move(headers),
                            .body = std::move(body),
                            .timeout = std::chrono::seconds(10)});
    // A transport failure is recorded here and returned as an empty response, so the loop goes on
    // to the remaining cases.
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : http::Response{};
  }

  std::string fileOf(const std::string& encodedPath) const { return "/file?file=" + encodedPath; }

  const std::string kKey = std::string(64, 'f');
  test::TempDir dir_;
  // Atomic because the callback may run on another thread than the one that reads the count.
  std::atomic<int> narrations_{0};
  // Declared last and so destroyed first, while the counter that its callback increments and the
  // folder it serves still exist.
  std::unique_ptr<ResourceServer> server_;
};

TEST_F(HostileRequestsTest, EveryAttackIsRefusedOrAnsweredAsTheContractSays) {
  const std::string secret = percentEncoded((dir_ / "secret.txt").string());
  const std::string hostname = percentEncoded("/etc/hostname");
  const std::string withKey = "&key=" + kKey;
  const http::Headers keyHeader{{"X-Mireval-Key", kKey}};
  const http::Headers wrongKey{{"X-Mireval-Key", std::string(64, 'a')}};
  const http::Headers json{{"Content-Type", "application/json"}, {"X-Mireval-Key", kKey}};
  // A well-formed body, so the case that sends it without a key tests the missing key and not the
  // parsing.
  const std::string callback = R"({"id":1,"status":"FAIL"})";
  // Built as text: a path object would read the bytes in Windows' ANSI code page and write back others.
  const std::string folder = utf8_path::textOf(dir_.path()) + "/";
  // The bytes 0xff and 0xfe never occur in valid UTF-8. The request carries them as they are, but
  // the JSON answer must be valid text, so the expected body has U+FFFD (ef bf bd) once for each
  // of the two.
  const std::string missingUtf8 = folder + "\xff\xfe.mp4";
  struct Case {
    std::string what, method, target;
    http::Headers headers;
    std::optional<std::string> body;
    long status;
    std::string answer;  // the exact body, or empty to skip
  };
  // An empty {} as the body means that none is sent. The short key is the first 32 of the 64 right
  // characters, so a comparison of prefixes alone would accept it. The %00 cases put a NUL before
  // another extension: code that stops at the NUL would open a different name from the one whose
  // extension it looked at. The callback cases with a key expect HTTP 200 although the body is
  // refused; the refusal is in the JSON, which the loop checks.
  const Case cases[] = {
      // Without this run's key nothing is served, whatever else the request forges.
      {"no key", "GET", fileOf(secret), {}, {}, 403, ""},
      {"a wrong key", "GET", fileOf(secret), wrongKey, {}, 403, ""},
      {"a short key", "GET", fileOf(secret) + "&key=" + kKey.substr(0, 32), {}, {}, 403, ""},
      {"a forged cookie", "GET", fileOf(secret), {{"Cookie", "mireval_key=" + std::string(64, 'a')}}, {}, 403, ""},
      {"the own Origin", "GET", fileOf(secret), {{"Origin", "http://" + own()}}, {}, 403, ""},
      {"public without key", "GET", "/public/app.css", {}, {}, 403, ""},
      {"callback without key", "POST", "/callback/narrate", {{"Content-Type", "application/json"}}, callback, 403, ""},
      // With the key: the query, the header or the page's cookie.
      {"key in the query", "GET", fileOf(secret) + withKey, {}, {}, 200, "secret"},
      {"key in the header", "GET", fileOf(secret), keyHeader, {}, 200, "secret"},
      {"key in a cookie", "GET", fileOf(secret), {{"Cookie", "a=b; mireval_key=" + kKey}}, {}, 200, "secret"},
      {"public with key", "GET", "/public/app.css", keyHeader, {}, 200, "body{}"},
      // Paths that once slipped through or failed.
      {"NUL before an extension", "GET", fileOf(hostname + "%00.jpg") + withKey, {}, {}, 404, ""},
      {"NUL in a public path", "GET", "/public/app.css%00.js", keyHeader, {}, 404, ""},
      {"invalid UTF-8 in a missing path",
       "GET",
       fileOf(percentEncoded(missingUtf8)) + withKey,
       {},
       {},
       404,
       json::Json{{"error", "文件不存在"}, {"path", folder + "\xef\xbf\xbd\xef\xbf\xbd.mp4"}}.dump()},
      {"a dash-named file", "GET", fileOf(percentEncoded((dir_ / "-h").string())) + withKey, {}, {}, 200, "dash-named"},
      {"a relative dash-named path", "GET", fileOf("-h") + withKey, {}, {}, 404, ""},
      {"a huge path", "GET", fileOf(std::string(40000, 'a')) + withKey, {}, {}, 404, ""},
      {"a forged Host", "GET", fileOf(secret) + withKey, {{"Host", "evil.example"}}, {}, 403, ""},
      // Callback bodies: refused with status 1, never a failure.
      {"callback with wrong types", "POST", "/callback/narrate", json, R"({"id":"1","status":5})", 200, ""},
      {"callback nested deeply", "POST", "/callback/narrate", json, std::string(100000, '[') + std::string(100000, ']'),
       200, ""},
      {"callback with invalid UTF-8", "POST", "/callback/narrate", json, "{\"id\":1,\"status\":\"\xff\"}", 200, ""},
  };
  for (const auto& c : cases) {
    auto r = send(c.method, c.target, c.headers, c.body);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.substr(0, 200);
    if (!c.answer.empty()) {
      EXPECT_EQ(r.body, c.answer) << c.what;
    }
    // Callback answers carry status 1 in their JSON at HTTP 403 as well as at 200. A failed file
    // request must have an error field instead, and the /public cases get neither check.
    if (c.target == "/callback/narrate") {
      EXPECT_EQ(json::Json::parse(r.body)["status"], 1) << c.what;  // the callback's own answer, always JSON
    } else if (c.target.starts_with("/file") && c.status != 200) {
      EXPECT_TRUE(json::Json::parse(r.body).contains("error")) << c.what << ": " << r.body.substr(0, 200);
    }
  }
  // Each callback case lacks either the key or a usable body, so none may have reached onNarrate.
  EXPECT_EQ(narrations_.load(), 0);
}

}  // namespace
}  // namespace mireval::resource
