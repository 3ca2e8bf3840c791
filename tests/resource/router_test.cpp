/*
 * Hands a Router ready-made callback requests without any socket and inspects the Reply it
 * returns. Each router gets two callables, one that receives the decoded record and one that is
 * given a task to run, so a test can run the task inline or fail in its place.
 */
#include <gtest/gtest.h>

#include "resource/router.hpp"
#include "support/log_capture.hpp"

namespace mireval::resource {
namespace {

const std::string kKey(64, 'e');

Request callbackRequest(std::string body) {
  return Request{.method = "POST",
                 .target = "/callback/narrate",
                 .headers = {{"Host", "127.0.0.1:4000"}, {"Content-Type", "application/json"}, {"X-Mireval-Key", kKey}},
                 .body = std::move(body)};
}

std::string bodyOf(const Reply& r) {
  std::string out;
  for (const auto& p : r.pieces) out += p.text;
  return out;
}

TEST(RouterTest, AFailureInsideAHandlerBecomesAnEmpty500AndALogLine) {
  test::LogCapture logs;
  // The second callable throws instead of running its task, so the exception starts inside
  // handle(); its text must reach the log but not the reply.
  Router router{4000, "public", kKey, [](auto...) {}, [](std::function<void()>) { throw std::runtime_error("boom"); }};
  Reply reply = router.handle(callbackRequest(R"({"id":1,"status":"SUCCESS"})"));
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.contentLength(), 0u);
  EXPECT_TRUE(logs.contains("boom"));
}

TEST(RouterTest, CallbackRecordsFollowTheRecordRules) {
  struct Captured {
    int64_t id{0};
    std::string status;
    std::optional<std::string> msg, path;
  } got;
  Router router{4000, "public", kKey,
                [&](int64_t id, std::string status, std::optional<std::string> msg, std::optional<std::string> path) {
                  got = {id, status, msg, path};
                },
                [](std::function<void()> task) { task(); }};
  // The id is 2^53 + 1, which a double would round to 9007199254740992, so the equality below
  // holds only if it stays an integer all the way. A null msg becomes an empty optional, and the
  // unknown field x does no harm.
  Reply ok =
      router.handle(callbackRequest(R"({"id":9007199254740993,"status":"FAIL","msg":null,"path":"/o.mp4","x":1})"));
  EXPECT_EQ(bodyOf(ok), R"({"msg":"ok","status":2})");
  EXPECT_EQ(got.id, 9007199254740993);
  EXPECT_EQ(got.status, "FAIL");
  EXPECT_FALSE(got.msg);
  EXPECT_EQ(got.path, "/o.mp4");

  // A record of the wrong type still gets HTTP 200; the failure shows in the body, as status 1
  // where success has 2.
  Reply wrongType = router.handle(callbackRequest(R"({"id":"7"})"));
  EXPECT_EQ(wrongType.status, 200);
  EXPECT_NE(bodyOf(wrongType).find(R"("status":1)"), std::string::npos);
}

}  // namespace
}  // namespace mireval::resource
