/*
 * Drives the HTTP client against a scripted local server and checks both ends: what the server
 * recorded of the request, and what the reply holds. A reply pairs an HTTP status with a result or
 * an error, and the two are read separately because an error may still come with a real status.
 * Tests that use the server script its answer before sending and read its recorded requests
 * afterwards. The closing test needs no server: it feeds decoded envelopes and a ready-made error
 * straight into the step that fills a typed record.
 */
#include <gtest/gtest.h>

#include <thread>

#include "cloud_client/api.hpp"
#include "cloud_client/narrate_records.hpp"
#include "support/temp_dir.hpp"
#include "test_servers.hpp"

namespace mireval::cloud_client::test {
namespace {

TEST(ApiTest, SendsTheFixedHeadersInOrderWithTheTokenAsStored) {
  HttpTestServer server;
  API api{server.baseUrl(), "tok en/with+signs"};
  // The ordered JSON type keeps insertion order, so "b" before "a" reveals a client that rebuilds
  // the body through a key-sorting type.
  json::OrderedJson body = {{"b", 1}, {"a", "中文"}};
  auto reply = api.Request("POST", "/aigc/user/check", body);
  ASSERT_TRUE(reply.envelope) << reply.envelope.error().message();

  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/aigc/user/check");
  EXPECT_EQ(seen.body, R"({"b":1,"a":"中文"})");
  HeaderList ours;
  // The HTTP library may add headers of its own, such as Host, so only the five named ones are
  // kept. Comparing the filtered list as a whole checks order and values and also catches a header
  // sent twice.
  for (const auto& [k, v] : seen.headers) {
    if (k == "Accept" || k == "Content-Type" || k == "Accept-Encoding" || k == "Authorization" || k == "User-Agent") {
      ours.emplace_back(k, v);
    }
  }
  HeaderList expected{{"Accept", "application/json, text/plain, */*"},
                      {"Content-Type", "application/json; charset=utf-8"},
                      {"Accept-Encoding", "gzip"},
                      {"Authorization", "tok en/with+signs"},
                      {"User-Agent", "ZUVO V3.0"}};
  EXPECT_EQ(ours, expected);
}

TEST(ApiTest, WithoutTokenOrBodyTheAuthorizationHeaderIsEmptyAndNoBodyIsSent) {
  HttpTestServer server;
  API api{server.baseUrl(), ""};
  ASSERT_TRUE(api.Request("POST", "/aigc/user/info", std::nullopt).envelope);
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.header("Authorization"), "");
  EXPECT_EQ(seen.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(seen.body, "");
}

TEST(ApiTest, MapsAnswersToEnvelopeOrError) {
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    long status;
    std::string error;  // empty: an envelope is expected
  } cases[] = {
      {"plain", {200, R"({"status":2,"msg":"ok","data":{"z":1,"a":2},"total":3})", {}}, 200, ""},
      {"gzip",
       {200, gzip(R"({"status":2,"msg":"ok","data":{"z":1,"a":2},"total":3})"), {{"Content-Encoding", "gzip"}}},
       200,
       ""},
      {"server error", {500, R"({"status":2})", {}}, 500, "访问失败 500"},
      {"refused", {401, "", {}}, 401, "访问失败 401"},
      {"not json", {200, "<html>", {}}, 200, "parse error"},
  };
  HttpTestServer server;
  API api{server.baseUrl(), "t"};
  for (const auto& c : cases) {
    // One server and one client serve the whole table, so the answer has to be set before each
    // send; otherwise a case would be judged on its predecessor's answer.
    server.answerWith(c.answer);
    auto reply = api.Request("POST", "/x", std::nullopt);
    EXPECT_EQ(reply.status, c.status) << c.name;
    if (c.error.empty()) {
      ASSERT_TRUE(reply.envelope) << c.name << ": " << reply.envelope.error().message();
      EXPECT_EQ(json::OrderedJson(*reply.envelope).dump(), R"({"status":2,"msg":"ok","data":{"z":1,"a":2},"total":3})")
          << c.name;
    } else {
      ASSERT_FALSE(reply.envelope) << c.name;
      // A substring match is enough for "parse error", since the JSON library surrounds it with
      // position details.
      EXPECT_NE(reply.envelope.error().message().find(c.error), std::string::npos)
          << c.name << ": " << reply.envelope.error().message();
    }
  }
}

TEST(ApiTest, TransportFailureHasStatusZero) {
  API api{"http://127.0.0.1:" + std::to_string(unusedPort()), ""};
  auto reply = api.Request("GET", "/x", std::nullopt);
  EXPECT_FALSE(reply.envelope);
  // Status 0 means that no HTTP answer arrived, which tells a failed connection apart from a 4xx
  // or 5xx answer.
  EXPECT_EQ(reply.status, 0);
}

TEST(ApiTest, PlainHttpToAnotherMachineIsRefusedBeforeSending) {
  API api{"http://192.0.2.1", "secret"};
  auto reply = api.Request("POST", "/x", std::nullopt);
  ASSERT_FALSE(reply.envelope);
  // The message has to name the refused host but must not contain the token, because error texts
  // can end up on screen or in logs.
  EXPECT_NE(reply.envelope.error().message().find("192.0.2.1"), std::string::npos);
  EXPECT_EQ(reply.envelope.error().message().find("secret"), std::string::npos);
  EXPECT_EQ(reply.status, 0);
}

TEST(ApiTest, RequestBinaryAsksForAudioAndReturnsAnyStatusRaw) {
  HttpTestServer server;
  // The length is given because the text contains a NUL that would otherwise end it after "RIFF":
  // 4 + 3 control bytes + 4 = 11.
  std::string audio{"RIFF\0\x01\x02WAVE", 11};
  server.answerWith({404, audio, {{"Content-Type", "audio/wav"}}});
  API api{server.baseUrl(), "t"};
  auto reply = api.RequestBinary(Context::create(), "POST", "/aigc/voice/gen", json::OrderedJson{{"id", 1}});
  ASSERT_TRUE(reply.body);
  // A 404 is still a successful exchange here: judging the status is left to the caller, and the
  // body is handed over unchanged.
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(*reply.body, audio);
  EXPECT_EQ(server.requests().at(0).header("Accept"), "audio/wav, audio/*, */*");
}

TEST(ApiTest, RequestBinaryReportsTheContextsOwnErrorWhenCancelled) {
  HttpTestServer server;
  server.script([](const SeenRequest&) {
    // The answer takes 1500 ms, cancelling happens after 100 ms and the limit below is 1000 ms, so
    // the test passes only if the waiting call is really interrupted.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return ScriptedAnswer{200, "late", {}};
  });
  API api{server.baseUrl(), "t"};
  auto context = Context::create();
  std::thread canceller{[&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    context->cancel();
  }};
  auto started = std::chrono::steady_clock::now();
  auto reply = api.RequestBinary(context, "POST", "/aigc/voice/gen", std::nullopt);
  // Joined before the first assertion, because ASSERT_FALSE returns from the test on failure and
  // destroying a joinable std::thread ends the process.
  canceller.join();
  ASSERT_FALSE(reply.body);
  EXPECT_TRUE(errors::isCanceled(reply.body.error()));
  EXPECT_EQ(reply.body.error().message(), "context canceled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
}

TEST(ParseResponseTest, DecodesDataOnlyForSuccess) {
  auto envelope = [](const char* text) -> Result<Resp> { return decodeResp(text); };
  struct Case {
    const char* name;
    Result<Resp> envelope;
    std::string error;
  } cases[] = {
      {"given error", fail(errors::make("访问失败 500")), "访问失败 500"},
      {"success without data", envelope(R"({"status":2,"msg":"ok"})"), "unexpected end of JSON input"},
      {"failure status", envelope(R"({"status":3,"msg":"任务不存在","data":{"id":1}})"), "任务不存在"},
      {"login refused", envelope(R"({"status":99,"msg":"请登录"})"), "请登录"},
      {"wrong type", envelope(R"({"status":2,"msg":"","data":{"id":"7"}})"), "id"},
      {"success", envelope(R"({"status":2,"msg":"","data":{"id":7,"type":1,"extra":true}})"), ""},
  };
  for (const auto& c : cases) {
    // A new record for each case, so that values decoded earlier cannot satisfy the success check.
    Material m;
    // A given error passes through with its text. Statuses 3 and 99 turn the envelope's msg into
    // the error, even when data is present. Status 2 without data is an error too, and a wrong
    // type names its field: "id":"7" is not read as 7. The unknown member "extra" is ignored.
    auto parsed = ParseResponse(m, c.envelope);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().message();
      EXPECT_EQ(m.ID, 7);
      EXPECT_EQ(m.Type, 1);
    } else {
      ASSERT_FALSE(parsed) << c.name;
      EXPECT_NE(parsed.error().message().find(c.error), std::string::npos)
          << c.name << ": " << parsed.error().message();
    }
  }
}

}  // namespace
}  // namespace mireval::cloud_client::test
