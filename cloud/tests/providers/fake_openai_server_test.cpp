// The fake provider server other tests lean on: it must record what a client really sent and answer in
// the scripted order.
#include "support/fake_openai_server.hpp"

#include <gtest/gtest.h>

#include "base/http_client.hpp"

namespace mireval::cloud::test {
namespace {

// A failed start is recorded as a test failure and gives null; otherwise ownership of the running
// server moves out of the result to the caller, and the server stops when that pointer is reset or
// goes out of scope.
std::unique_ptr<FakeOpenAiServer> startFake() {
  auto fake = FakeOpenAiServer::start();
  EXPECT_TRUE(fake) << fake.error().message();
  return fake ? std::move(*fake) : nullptr;
}

TEST(FakeOpenAiServerTest, AnswersQueuedThenDefaultThenNotFound) {
  auto fake = startFake();
  // Answers are scripted under the full path, while the calls below append only
  // "/chat/completions" to url(), which already ends in "/v1".
  const std::string path = "/v1/chat/completions";
  // Queued answers are used up one per request, in order, before the default is considered:
  // request 1 gets the 500, request 2 gets "second", and requests 3 and 4 both get "default",
  // which is not consumed.
  fake->enqueue(path, CannedAnswer::error(500, "first"));
  fake->enqueue(path, chatAnswer("second"));
  fake->setDefault(path, CannedAnswer::bytes("default", "text/plain"));
  auto call = [&](const std::string& p) {
    return http::perform({.method = "POST", .url = fake->url() + p, .body = "{}"});
  };

  auto first = call("/chat/completions");
  auto second = call("/chat/completions");
  auto third = call("/chat/completions");
  auto fourth = call("/chat/completions");
  auto unscripted = call("/audio/speech");
  // The 500 and the 404 pass this check too: a result holds a value whenever an HTTP answer came
  // back, and the status has to be looked at separately.
  ASSERT_TRUE(first && second && third && fourth && unscripted);
  EXPECT_EQ(first->status, 500);
  EXPECT_EQ(json::Json::parse(second->body)["choices"][0]["message"]["content"], "second");
  EXPECT_EQ(third->body, "default");
  EXPECT_EQ(fourth->body, "default");
  EXPECT_EQ(unscripted->status, 404);
  // Four requests went to the scripted path; the fifth, answered 404, is recorded as well.
  EXPECT_EQ(fake->requests(path).size(), 4u);
  EXPECT_EQ(fake->requests().size(), 5u);
}

TEST(FakeOpenAiServerTest, RecordsHeadersJsonAndMultipartParts) {
  auto fake = startFake();
  auto sent =
      http::perform({.method = "POST",
                     .url = fake->url() + "/audio/transcriptions",
                     .headers = {{"Authorization", "Bearer k"}},
                     .multipart = {{.name = "model", .data = "whisper-1"},
                                   {.name = "file", .data = "RIFF", .fileName = "a.wav", .contentType = "audio/wav"}}});
  ASSERT_TRUE(sent);
  auto json = http::perform({.method = "POST", .url = fake->url() + "/audio/speech", .body = R"({"voice":"alloy"})"});
  ASSERT_TRUE(json);

  // The two calls ran one after the other, so the record holds the multipart request at index 0
  // and the JSON one at index 1.
  auto recorded = fake->requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].method, "POST");
  EXPECT_EQ(recorded[0].path, "/v1/audio/transcriptions");
  // Sent as "Authorization" and looked up in capitals: header names match whatever their case.
  EXPECT_EQ(recorded[0].header("AUTHORIZATION"), "Bearer k");
  // part() gives a pointer that is null for a part that was not sent, so it is checked before
  // being followed.
  ASSERT_NE(recorded[0].part("file"), nullptr);
  EXPECT_EQ(recorded[0].part("file")->fileName, "a.wav");
  EXPECT_EQ(recorded[0].part("file")->body, "RIFF");
  EXPECT_EQ(recorded[0].part("model")->body, "whisper-1");
  EXPECT_EQ(recorded[1].json()["voice"], "alloy");
  EXPECT_TRUE(recorded[1].parts.empty());
}

TEST(FakeOpenAiServerTest, HangingAnswerEndsAtClientLimitAndServerStopsPromptly) {
  auto fake = startFake();
  fake->enqueue("/v1/audio/speech", CannedAnswer::hangs());
  auto began = std::chrono::steady_clock::now();
  auto sent = http::perform({.method = "POST",
                             .url = fake->url() + "/audio/speech",
                             .body = "{}",
                             .timeout = std::chrono::milliseconds(300)});
  EXPECT_FALSE(sent);
  // A request counts as recorded once it has arrived, even though it was never answered.
  EXPECT_TRUE(fake->waitForRequests("/v1/audio/speech", 1, std::chrono::seconds(1)));
  // Stopping the server lies inside the measured time: a destructor that waited for the hanging
  // answer without end would break the bound below.
  fake.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
}

}  // namespace
}  // namespace mireval::cloud::test
