// The OpenAI-compatible client against a real server on loopback: what each call sends, what it makes of
// the answers, and how every way of falling short reads to the user, never showing the key.
#include "providers/openai_client.hpp"

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "support/fake_openai_server.hpp"
#include "support/temp_dir.hpp"

namespace mireval::cloud::openai {
namespace {

using test::CannedAnswer;
using test::FakeOpenAiServer;

// Provider settings carry the name of an environment variable, not the key itself; the fixture
// puts the key into that variable.
constexpr const char* kKeyEnv = "MIREVAL_TEST_PROVIDER_KEY";
constexpr const char* kKey = "sk-test-0123456789abcdef";

// Each test gets its own fake server, a small file standing in for audio, and the key in the
// environment. Tests script the answer first, then call the client, then read what the server
// recorded.
class OpenAiClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = FakeOpenAiServer::start();
    ASSERT_TRUE(started) << started.error().message();
    fake_ = std::move(*started);
    audio_ = (dir_ / "speech.wav").string();
    ASSERT_TRUE(file_io::writeAll(audio_, "RIFF-not-really-audio"));
  }

  // Reads the address from the running server, so it must be called while fake_ is set. The
  // default limit of 10 s is far above what a loopback answer takes; the timeout test passes a
  // shorter one.
  HttpProvider provider(int timeoutSeconds = 10) const {
    return HttpProvider{.url = fake_->url(), .model = "the-model", .keyEnv = kKeyEnv, .timeoutSeconds = timeoutSeconds};
  }

  mireval::test::ScopedEnv key_{kKeyEnv, kKey};
  mireval::test::TempDir dir_;
  std::string audio_;
  std::unique_ptr<FakeOpenAiServer> fake_;
};

TEST_F(OpenAiClientTest, TranscriptionSendsTheFileAsMultipartAndReadsSegmentsAsCues) {
  fake_->enqueue("/v1/audio/transcriptions",
                 test::transcriptionAnswer({{4.0, 5.5, " 后来呢？"}, {0.5, 2.25, " 你来了。 "}, {2.5, 3.0, "  "}}));
  auto cues = transcribe(provider(), audio_);
  ASSERT_TRUE(cues) << cues.error().error.message();
  ASSERT_EQ(cues->size(), 2u);  // the blank one dropped, the rest in time order and trimmed
  EXPECT_EQ((*cues)[0].text, "你来了。");
  EXPECT_DOUBLE_EQ((*cues)[0].start, 0.5);
  EXPECT_DOUBLE_EQ((*cues)[0].end, 2.25);
  EXPECT_EQ((*cues)[1].text, "后来呢？");

  auto sent = fake_->requests("/v1/audio/transcriptions");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("authorization"), std::string("Bearer ") + kKey);
  ASSERT_NE(sent[0].part("file"), nullptr);
  // Only the file's own name goes out, not the temporary directory it lies in.
  EXPECT_EQ(sent[0].part("file")->fileName, "speech.wav");
  EXPECT_EQ(sent[0].part("file")->body, "RIFF-not-really-audio");
  ASSERT_NE(sent[0].part("model"), nullptr);
  EXPECT_EQ(sent[0].part("model")->body, "the-model");
  // In the OpenAI interface this is the format that carries segments with their times; plain JSON
  // has just the text.
  ASSERT_NE(sent[0].part("response_format"), nullptr);
  EXPECT_EQ(sent[0].part("response_format")->body, "verbose_json");
}

// Separates answers that are merely empty, which give no cues and no error, from answers that
// cannot be understood, which must be an error and not pass as silence.
TEST_F(OpenAiClientTest, TranscriptionAnswersOfOtherShapes) {
  struct Case {
    const char* name;
    std::string body;
    size_t cues;  // expected when well-formed
    bool malformed;
  };
  // Text needs a time span to become a cue: with "duration" 12.5 it is one cue, without it the
  // answer is malformed. Blank text needs no span, so it counts as silence even without a
  // duration. One unusable segment, with its end absent or a negative time, spoils the whole
  // answer.
  const Case cases[] = {
      {"text with a duration is one cue", R"({"text":" 全文 ","duration":12.5})", 1, false},
      {"silence", R"({"text":"","segments":[]})", 0, false},
      {"blank text and no segments", R"({"text":"  "})", 0, false},
      {"text without a duration", R"({"text":"全文"})", 0, true},
      {"segments not a list", R"({"segments":{"start":0}})", 0, true},
      {"a segment without an end", R"({"segments":[{"start":0,"text":"a"}]})", 0, true},
      {"a negative time", R"({"segments":[{"start":-1,"end":2,"text":"a"}]})", 0, true},
      {"an array", R"([1,2])", 0, true},
      {"not JSON", "<html>ok</html>", 0, true},
  };
  for (const Case& c : cases) {
    fake_->enqueue("/v1/audio/transcriptions", CannedAnswer{.body = c.body});
    auto cues = transcribe(provider(), audio_);
    if (c.malformed) {
      ASSERT_FALSE(cues) << c.name;
      EXPECT_EQ(cues.error().error.code(), "provider-malformed") << c.name;
      EXPECT_TRUE(cues.error().error.message().starts_with("转写服务的回答无法识别")) << cues.error().error.message();
    } else {
      ASSERT_TRUE(cues) << c.name << ": " << cues.error().error.message();
      EXPECT_EQ(cues->size(), c.cues) << c.name;
    }
  }
  // The table checks only how many cues come back; this repeats its first body to check that the
  // cue ends at the stated duration, 12.5 s.
  fake_->enqueue("/v1/audio/transcriptions", CannedAnswer{.body = R"({"text":"全文","duration":12.5})"});
  auto whole = transcribe(provider(), audio_);
  ASSERT_TRUE(whole && whole->size() == 1);
  EXPECT_DOUBLE_EQ((*whole)[0].end, 12.5);
}

TEST_F(OpenAiClientTest, ChatSendsModelMessagesAndJsonModeAndReturnsTheFirstChoice) {
  fake_->enqueue("/v1/chat/completions", test::chatAnswer(R"({"segments":[]})"));
  // The last argument asks for JSON mode: true here must add "response_format" to the request, and
  // false further down must leave it out.
  auto answer = chat(provider(), {{"system", "你是解说作者"}, {"user", "写吧"}}, true);
  ASSERT_TRUE(answer) << answer.error().error.message();
  EXPECT_EQ(*answer, R"({"segments":[]})");
  auto sent = fake_->requests("/v1/chat/completions").at(0).json();
  EXPECT_EQ(sent["model"], "the-model");
  EXPECT_EQ(sent["messages"],
            json::Json::parse(R"([{"role":"system","content":"你是解说作者"},{"role":"user","content":"写吧"}])"));
  EXPECT_TRUE(sent["temperature"].is_number());
  EXPECT_EQ(sent["response_format"]["type"], "json_object");

  fake_->enqueue("/v1/chat/completions", test::chatAnswer("plain"));
  ASSERT_TRUE(chat(provider(), {{"user", "hi"}}, false));
  // The record keeps growing over the test, so this second chat call is at index 1.
  EXPECT_FALSE(fake_->requests("/v1/chat/completions").at(1).json().contains("response_format"));

  // Each of these arrives as a proper JSON answer yet holds no usable text: an empty choice list,
  // null content, blank content, and no choices at all. They must fail rather than return an empty
  // string.
  for (const char* body : {R"({"choices":[]})", R"({"choices":[{"message":{"content":null}}]})",
                           R"({"choices":[{"message":{"content":"  "}}]})", R"({"id":"x"})"}) {
    fake_->enqueue("/v1/chat/completions", CannedAnswer{.body = body});
    auto refused = chat(provider(), {{"user", "hi"}}, false);
    ASSERT_FALSE(refused) << body;
    EXPECT_EQ(refused.error().error.code(), "provider-malformed") << body;
  }
}

TEST_F(OpenAiClientTest, SpeechAndCloneReturnTheAudioBytesUnchanged) {
  const std::string audio("ID3\x00\x01\xff\xfe binary", 16);
  fake_->enqueue("/v1/audio/speech", CannedAnswer::bytes(audio));
  // The asked speed of 9.0 is above what the service accepts; the request checked below carries
  // 4.0, so the client caps it instead of letting the call be refused.
  auto spoken = speak(provider(), "alloy", "你好", 9.0);
  ASSERT_TRUE(spoken) << spoken.error().error.message();
  EXPECT_EQ(*spoken, audio);
  auto sent = fake_->requests("/v1/audio/speech").at(0).json();
  // The whole body is compared, so an added or renamed field fails here as well as a wrong value.
  EXPECT_EQ(sent, json::Json::parse(
                      R"({"model":"the-model","voice":"alloy","input":"你好","response_format":"mp3","speed":4.0})"));

  fake_->enqueue("/v1/audio/clone", CannedAnswer::bytes(audio));
  // Cloning sends the sample file and the text together as a multipart form, where plain speech
  // sends JSON and names a voice.
  auto cloned = cloneSpeak(provider(), audio_, "像我一样说");
  ASSERT_TRUE(cloned) << cloned.error().error.message();
  EXPECT_EQ(*cloned, audio);
  auto form = fake_->requests("/v1/audio/clone").at(0);
  ASSERT_TRUE(form.part("file") && form.part("text") && form.part("model"));
  EXPECT_EQ(form.part("file")->body, "RIFF-not-really-audio");
  EXPECT_EQ(form.part("text")->body, "像我一样说");
  EXPECT_EQ(form.part("model")->body, "the-model");

  // A JSON object or an empty body in place of audio must be an error even when the HTTP status
  // reports no failure; otherwise it would be handed on as if it were sound.
  for (const CannedAnswer& polite : {CannedAnswer::json({{"ok", true}}), CannedAnswer::bytes("")}) {
    fake_->enqueue("/v1/audio/speech", polite);
    auto refused = speak(provider(), "alloy", "你好", 1.0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error.code(), "provider-malformed");
  }
}

// Every text a failure carries, its causes included.
std::string allTexts(const Error& error) {
  std::string texts;
  // The line break after each message keeps the end of one and the start of the next from running
  // together in the search.
  for (const Error* e = &error; e != nullptr; e = e->cause()) texts += e->message() + "\n";
  return texts;
}

// Each row pairs one HTTP answer with the exact message the user reads, the status kept for the
// caller, and the wait the service asked for, if it gave a usable one.
TEST_F(OpenAiClientTest, StatusAnswersReadAsTheServiceAndItsReasonWithoutTheKey) {
  struct Case {
    CannedAnswer answer;
    int status;
    std::string message;
    std::optional<std::chrono::seconds> retryAfter;
  };
  // Longer than the client quotes: of these 300 characters the message keeps the first 200.
  const std::string longBody(300, 'x');
  // The reason is taken from a JSON error, whether an object with a message or a bare string, else
  // from the body text with its trailing newline trimmed. An empty body leaves just the status.
  // Retry-After counts when given in seconds, so "7" becomes 7 s, while the date form gives no
  // value. A key echoed by the service is replaced by "***".
  const Case cases[] = {
      {CannedAnswer::error(401, "invalid key"), 401, "语言模型服务返回 401: invalid key", std::nullopt},
      {CannedAnswer{.status = 500, .contentType = "text/plain", .body = "upstream exploded\n"}, 500,
       "语言模型服务返回 500: upstream exploded", std::nullopt},
      {CannedAnswer{.status = 502, .contentType = "text/html", .body = longBody}, 502,
       "语言模型服务返回 502: " + longBody.substr(0, 200), std::nullopt},
      {CannedAnswer{.status = 429, .body = R"({"error":"slow down"})", .headers = {{"Retry-After", "7"}}}, 429,
       "语言模型服务返回 429: slow down", std::chrono::seconds(7)},
      {CannedAnswer{.status = 429, .body = "", .headers = {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}}, 429,
       "语言模型服务返回 429", std::nullopt},
      {CannedAnswer::error(403, std::string("key ") + kKey + " is not allowed"), 403,
       "语言模型服务返回 403: key *** is not allowed", std::nullopt},
  };
  for (const Case& c : cases) {
    fake_->enqueue("/v1/chat/completions", c.answer);
    auto answer = chat(provider(), {{"user", "hi"}}, false);
    ASSERT_FALSE(answer) << c.message;
    EXPECT_EQ(answer.error().error.code(), "provider-status");
    EXPECT_EQ(answer.error().error.message(), c.message);
    EXPECT_EQ(answer.error().status, c.status);
    EXPECT_EQ(answer.error().retryAfter, c.retryAfter) << c.message;
    // The causes are searched too: a masked outer message would not help if an inner error still
    // quoted the answer with the key in it.
    EXPECT_EQ(allTexts(answer.error().error).find(kKey), std::string::npos);
  }
}

TEST_F(OpenAiClientTest, TransportFailuresNameTheServiceAndKeepTheKeyOut) {
  fake_->enqueue("/v1/audio/speech", CannedAnswer::hangs());
  auto began = std::chrono::steady_clock::now();
  // With a limit of one second the hanging answer ends as a timeout well inside the 5 s checked
  // below.
  auto late = speak(provider(1), "alloy", "你好", 1.0);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().error.code(), "provider-timeout");
  EXPECT_EQ(late.error().error.message(), "语音服务超时");
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));

  auto context = Context::create();
  fake_->enqueue("/v1/audio/transcriptions", CannedAnswer::hangs());
  // Cancels only after the server has the request, so the cancellation meets a call already in
  // flight and not one yet to be sent. The wait is bounded, so this thread ends even if no request
  // arrives.
  std::thread canceller([&] {
    fake_->waitForRequests("/v1/audio/transcriptions", 1, std::chrono::seconds(10));
    context->cancel();
  });
  auto stopped = transcribe(provider(), audio_, context);
  // Joined before the ASSERT: that macro returns from the test on failure, and destroying a thread
  // that is still joinable ends the whole program.
  canceller.join();
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(errors::isCanceled(stopped.error().error));

  // The settings and the port are taken while the server still exists, since both are read from
  // it; the address is then rebuilt by hand for the port that has just been closed.
  HttpProvider gone = provider();
  const uint16_t port = fake_->port();
  fake_.reset();  // nothing listens on the port any more
  gone.url = fmt::format("http://127.0.0.1:{}/v1", port);
  auto unreachable = chat(gone, {{"user", "hi"}}, false);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().error.code(), "provider-unreachable");
  EXPECT_EQ(unreachable.error().error.message(), "语言模型服务无法连接");
  // Zero means that no HTTP answer came at all, which tells this apart from a refusal by the
  // service.
  EXPECT_EQ(unreachable.error().status, 0);

  for (const auto* failure : {&late.error(), &stopped.error(), &unreachable.error()}) {
    EXPECT_EQ(allTexts(failure->error).find(kKey), std::string::npos) << allTexts(failure->error);
  }
}

TEST_F(OpenAiClientTest, NoKeyNamedMeansNoAuthorizationHeader) {
  fake_->enqueue("/v1/chat/completions", test::chatAnswer("ok"));
  HttpProvider open = provider();
  // The environment variable still holds the key at this point; clearing its name in the settings
  // is enough to keep the header from being sent.
  open.keyEnv.clear();
  ASSERT_TRUE(chat(open, {{"user", "hi"}}, false));
  EXPECT_FALSE(fake_->requests().at(0).header("authorization"));
}

}  // namespace
}  // namespace mireval::cloud::openai
