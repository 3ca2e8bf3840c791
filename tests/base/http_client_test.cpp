/*
 * Runs http::perform against small local servers that record the raw request and send back a
 * prepared answer. The tests check the exact bytes sent, how bodies are decoded or written to a
 * file, and which conditions count as errors. An HTTP status such as 500 is still a result; bad
 * gzip, an unreachable host, a cancel and a timeout are errors. Slow handlers combined with
 * wall-clock bounds show that an exchange is ended early.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/http_client.hpp"
#include "support/raw_http_server.hpp"
#include "support/temp_dir.hpp"

namespace mireval::http {
namespace {

// Turns each pair of hex digits into one byte, so "1f8b" gives 0x1f and 0x8b. A last unpaired
// digit is ignored, and a pair that does not start with a hex digit makes std::stoi throw.
std::string fromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string{hex.substr(i, 2)}, nullptr, 16)));
  return out;
}

// {"status":2,"msg":"ok"} compressed with gzip.
const std::string kGzipEnvelope =
    fromHex("1f8b0800000000000203ab562a2e492c292d56b232d251ca2d4e57b252cacf56aa0500f76ade4c17000000");

}  // namespace

TEST(HttpClientTest, SendsHeadersInTheGivenOrderWithEmptyValuesKept) {
  test::RawHttpServer server{[](const std::string&) { return test::RawHttpServer::answer(200, "{}"); }};
  Request req{.method = "POST", .url = server.url("/aigc/user/info")};
  req.headers = {{"Accept", "application/json, text/plain, */*"},
                 {"Content-Type", "application/json; charset=utf-8"},
                 {"Accept-Encoding", "gzip"},
                 {"Authorization", ""},
                 {"User-Agent", "ZUVO V3.0"}};
  // Decoding is requested while the caller also supplies Accept-Encoding itself, so the client
  // must not add a second one; the last check of this test covers that.
  req.decodeGzip = true;
  auto r = perform(req);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->status, 200);
  auto raw = server.requests().at(0);
  EXPECT_TRUE(raw.starts_with("POST /aigc/user/info HTTP/1.1\r\n")) << raw;
  // The line breaks at both ends make each entry match a whole header line. Each search starts at
  // the beginning of the request, so the break that ends one header may also begin the next, and
  // the growing positions prove the order.
  std::vector<std::string> order = {
      "\r\nAccept: application/json, text/plain, */*\r\n", "\r\nContent-Type: application/json; charset=utf-8\r\n",
      "\r\nAccept-Encoding: gzip\r\n", "\r\nAuthorization:\r\n", "\r\nUser-Agent: ZUVO V3.0\r\n"};
  size_t last = 0;
  for (const auto& h : order) {
    auto at = raw.find(h);
    ASSERT_NE(at, std::string::npos) << h << " in " << raw;
    EXPECT_GT(at, last) << h;
    last = at;
  }
  // The search resumes one character after the first hit, so finding nothing means the header was
  // sent once.
  EXPECT_EQ(raw.find("Accept-Encoding", raw.find("Accept-Encoding") + 1), std::string::npos) << "sent twice";
}

TEST(HttpClientTest, DecodesGzipAnswersAndKeepsPlainOnesAndAnyStatus) {
  test::RawHttpServer server{[](const std::string& req) {
    if (req.find("/gz") != std::string::npos) {
      return test::RawHttpServer::answer(200, kGzipEnvelope, "Content-Encoding: gzip\r\n");
    }
    return test::RawHttpServer::answer(500, "plain");
  }};
  auto gz = perform({.url = server.url("/gz"), .headers = {{"Accept-Encoding", "gzip"}}, .decodeGzip = true});
  ASSERT_TRUE(gz);
  EXPECT_EQ(gz->body, R"({"status":2,"msg":"ok"})");
  // The answer carries no Content-Encoding here, so its body must come through untouched although
  // decoding is switched on.
  auto plain = perform({.url = server.url("/plain"), .decodeGzip = true});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 500);
  EXPECT_EQ(plain->body, "plain");
  EXPECT_EQ(plain->header("content-length"), "5");
}

TEST(HttpClientTest, BadGzipIsAnError) {
  test::RawHttpServer server{[](const std::string&) {
    return test::RawHttpServer::answer(200, "not gzip at all", "Content-Encoding: gzip\r\n");
  }};
  EXPECT_FALSE(perform({.url = server.url(), .decodeGzip = true}));
}

TEST(HttpClientTest, UnreachableHostIsATransportError) {
  int port;
  {
    // This server exists only to obtain a port number. It is destroyed at the end of the scope, so
    // the request below meets a port with no listener.
    test::RawHttpServer probe{[](const std::string&) { return std::string{}; }};
    port = probe.port();
  }
  auto r = perform({.url = "http://127.0.0.1:" + std::to_string(port) + "/x"});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("127.0.0.1"), std::string::npos) << r.error().message();
}

TEST(HttpClientTest, CancelAbortsAHangingExchangeAtOnceWithTheContextError) {
  test::RawHttpServer server{[](const std::string&) {
    // The answer would come after 1500 ms and the cancel comes after 100 ms, so a return within
    // 1000 ms cannot have waited for the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return test::RawHttpServer::answer(200, "late");
  }};
  auto ctx = Context::create();
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ctx->cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = perform({.url = server.url(), .context = ctx});
  auto took = std::chrono::steady_clock::now() - start;
  // Join before the first ASSERT: a failing ASSERT returns from the test, and destroying a
  // joinable std::thread terminates the program.
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "context canceled");
  EXPECT_LT(took, std::chrono::milliseconds(1000));
}

TEST(HttpClientTest, TimeLimitEndsTheExchange) {
  test::RawHttpServer server{[](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return test::RawHttpServer::answer(200, "late");
  }};
  // The limit of 200 ms expires well before the handler answers at 1000 ms.
  auto r = perform({.url = server.url(), .timeout = std::chrono::milliseconds(200)});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("timed out"), std::string::npos) << r.error().message();
}

TEST(HttpClientTest, LoopbackUrlsBypassTheProxyOthersUseIt) {
  test::RawHttpServer proxy{[](const std::string&) { return test::RawHttpServer::answer(200, "via proxy"); }};
  test::RawHttpServer local{[](const std::string&) { return test::RawHttpServer::answer(200, "direct"); }};
  const std::string proxyUrl = proxy.url("");
  test::ScopedEnv http{"http_proxy", proxyUrl.c_str()};
  test::ScopedEnv all{"ALL_PROXY", proxyUrl.c_str()};
  // An exemption list in the environment could send the loopback requests direct by itself, so it
  // is cleared and the bypass has to come from the client.
  test::ScopedEnv none{"no_proxy", nullptr};
  test::ScopedEnv noneUpper{"NO_PROXY", nullptr};

  const std::string port = std::to_string(local.port());
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    auto r = perform({.url = "http://" + host + ":" + port + "/upload"});
    ASSERT_TRUE(r) << host << ": " << r.error().message();
    EXPECT_EQ(r->body, "direct") << host;
  }
  // Names under .example are reserved and do not resolve, so this request can succeed only through
  // the proxy.
  auto remote = perform({.url = "http://cloud.example/x"});
  ASSERT_TRUE(remote) << remote.error().message();
  EXPECT_EQ(remote->body, "via proxy");
  // The full URL in the request line is the form used towards a proxy; a direct request would
  // carry just the path.
  EXPECT_TRUE(proxy.requests().at(0).starts_with("GET http://cloud.example/x HTTP/1.1\r\n"));
}

TEST(HttpClientTest, UploadsMultipartAndDownloadsToAFile) {
  test::TempDir dir;
  test::writeFile(dir / "clip 1.mp4", "VIDEOBYTES");
  test::RawHttpServer server{[](const std::string&) { return test::RawHttpServer::answer(200, "0123456789"); }};
  Request up{.method = "POST", .url = server.url("/api/file/upload")};
  // One part takes its content from a file on disk, the other from memory. The blank in the file
  // name checks that it is sent quoted and unchanged.
  up.multipart = {{.name = "file", .filePath = (dir / "clip 1.mp4").string(), .fileName = "clip 1.mp4"},
                  {.name = "note", .data = "中文"}};
  up.downloadTo = (dir / "answer.bin").string();
  auto r = perform(up);
  ASSERT_TRUE(r) << r.error().message();
  auto raw = server.requests().at(0);
  EXPECT_NE(raw.find("multipart/form-data; boundary="), std::string::npos);
  EXPECT_NE(raw.find(R"(name="file"; filename="clip 1.mp4")"), std::string::npos) << raw;
  EXPECT_NE(raw.find("VIDEOBYTES"), std::string::npos);
  EXPECT_NE(raw.find("中文"), std::string::npos);
  // With downloadTo set the body goes to the file, and the in-memory body stays empty.
  EXPECT_EQ(r->body, "");
  EXPECT_EQ(test::readFile(dir / "answer.bin"), "0123456789");
}

}  // namespace mireval::http
