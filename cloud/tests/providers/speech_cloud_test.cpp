// The cloud configured with an OpenAI-compatible speech endpoint (and a cloning one): the page's voice
// list is the configured one, and "/aigc/voice/gen" hands the client exactly the endpoint's audio.
#include "cloud_fixture.hpp"
#include "support/fake_openai_server.hpp"

namespace mireval::cloud::test {
namespace {

const std::string kAudio("ID3\x04\x00 endpoint audio \xff\xfb", 22);

// SetUp starts only the fake endpoint. Each test must call startCloud() before anything else,
// because that is what creates the cloud and the token the helpers below use.
class SpeechCloudTest : public CloudFixture {
 protected:
  void SetUp() override {
    auto fake = FakeOpenAiServer::start();
    ASSERT_TRUE(fake) << fake.error().message();
    fake_ = std::move(*fake);
    // As a default this answers any number of speech requests; answers a test queues on the same
    // path are served before it.
    fake_->setDefault("/v1/audio/speech", CannedAnswer::bytes(kAudio));
  }

  // Starts a cloud whose speech settings point at the fake server, then logs in, which needs the
  // cloud to be running. The server's address goes into the settings, so the fake must already be
  // up.
  void startCloud(bool withClone) {
    Settings settings;
    settings.dataDir = (dir_.path() / "data").string();
    settings.accounts = {kAlice};
    settings.devApi = true;
    // The limit of 2 s keeps the test with a hanging answer short. Each voice joins the id and
    // name the page shows to the voice name the endpoint is given, such as 202 to "echo".
    settings.config.speech =
        SpeechSettings{.kind = SpeechKind::OpenAi,
                       .http = {.url = fake_->url(), .model = "tts-1", .keyEnv = "", .timeoutSeconds = 2},
                       .voices = {{201, "晓晓", "alloy"}, {202, "云希", "echo"}},
                       .clone = std::nullopt};
    // The cloning endpoint is on the same server but names another model, so the recorded path and
    // model show which of the two was used.
    if (withClone) settings.config.speech.clone = HttpProvider{.url = fake_->url(), .model = "cloner"};
    auto started = Cloud::start(settings);
    ASSERT_TRUE(started) << started.error().message();
    cloud_ = std::move(*started);
    token_ = login(kAlice);
  }

  // One narration segment of a task made with `voiceid`; its id.
  int64_t narrationSegment(int64_t voiceid, const std::string& narration = "风起于青萍之末。") {
    // Of these fields, "voicerate" matters later: it reaches the endpoint as the speed of the
    // speech. The task is made without clipping, as only its segment is wanted.
    json::Json made = api("/dev/narrate",
                          {{"path", makeVideo(1)},
                           {"videoduration", 10.0},
                           {"clip", false},
                           {"voiceid", voiceid},
                           {"voicedeploy", {{"voicerate", 1.25}, {"volume", 100}}},
                           {"segments", {{{"start", 0}, {"end", 10}, {"narration", narration}}}}},
                          token_);
    EXPECT_EQ(made["status"], 2) << made.dump();
    return made["data"]["segmentids"][0];
  }

  // Uses post() and not api(), since a successful answer is raw audio and not JSON.
  HttpResult gen(const json::Json& body) { return post("/aigc/voice/gen", body, token_); }

  std::unique_ptr<FakeOpenAiServer> fake_;
  std::string token_;
};

TEST_F(SpeechCloudTest, TheVoiceListIsTheConfiguredOne) {
  startCloud(false);
  json::Json listed = api("/aigc/voice/list", {{"pt", 5}, {"page", 1}, {"size", 20}}, token_);
  ASSERT_EQ(listed["total"], 2) << listed.dump();
  EXPECT_EQ(listed["list"][0]["id"], 201);
  EXPECT_EQ(listed["list"][0]["name"], "晓晓");
  EXPECT_EQ(listed["list"][0]["voice"], "alloy");
  // The model shown with a voice is the one from the endpoint's settings; the voice entries
  // themselves name none.
  EXPECT_EQ(listed["list"][0]["model"], "tts-1");
  EXPECT_EQ(api("/aigc/voice/get", {{"id", 111}}, token_)["status"], 1);  // the espeak-ng voices are gone
}

TEST_F(SpeechCloudTest, GenAnswersTheEndpointsAudioBytesExactly) {
  startCloud(false);
  int64_t segment = narrationSegment(202);
  HttpResult audio = gen({{"id", 202}, {"segmentid", segment}, {"emo_text", nullptr}});
  ASSERT_EQ(audio.status, 200) << audio.body;
  EXPECT_EQ(audio.contentType, "audio/mpeg");
  EXPECT_EQ(audio.body, kAudio);
  auto sent = fake_->requests("/v1/audio/speech").at(0).json();
  // The request gave id 202, and the endpoint is sent the voice name configured for it. The text
  // and the speed come from the stored segment and its task, not from the request.
  EXPECT_EQ(sent["voice"], "echo");
  EXPECT_EQ(sent["input"], "风起于青萍之末。");
  EXPECT_EQ(sent["model"], "tts-1");
  EXPECT_DOUBLE_EQ(sent["speed"].get<double>(), 1.25);

  // A task made with the default voice id, which this configuration dropped, speaks in its first voice.
  HttpResult fallback = gen({{"id", nullptr}, {"segmentid", narrationSegment(111)}, {"emo_text", nullptr}});
  ASSERT_EQ(fallback.status, 200) << fallback.body;
  // This is the second speech request, hence index 1. Voice 111 is not configured, so "alloy", the
  // voice of the first entry, is used.
  EXPECT_EQ(fake_->requests("/v1/audio/speech").at(1).json()["voice"], "alloy");
}

TEST_F(SpeechCloudTest, AFailingEndpointFailsTheSegmentAsBefore) {
  startCloud(false);
  int64_t segment = narrationSegment(201);
  // The two queued answers serve the two rounds of the loop: first the refusal, then the hang,
  // which ends at the configured 2 s. With the queue empty, the last call gets the default audio
  // again.
  fake_->enqueue("/v1/audio/speech", CannedAnswer::error(401, "invalid key"));
  fake_->enqueue("/v1/audio/speech", CannedAnswer::hangs());
  for (const char* why : {"refused", "too slow"}) {
    HttpResult audio = gen({{"id", 201}, {"segmentid", segment}, {"emo_text", nullptr}});
    // The page sees the same 500 and the same opening text for both causes; the endpoint's own 401
    // is not passed on as the status.
    EXPECT_EQ(audio.status, 500) << why;
    EXPECT_TRUE(audio.body.starts_with("生成语音失败")) << audio.body;
  }
  EXPECT_EQ(gen({{"id", 201}, {"segmentid", segment}}).status, 200);  // the endpoint is back
}

TEST_F(SpeechCloudTest, ACloneSpeaksThroughTheCloningEndpointWithItsSample) {
  startCloud(true);
  std::string sample = makeVideo(2, "sample.mp4");
  std::string sampleBytes = mireval::test::readFile(sample);
  // The sample goes in twice, as a local path and as its encoded bytes. The check on the "file"
  // part below expects exactly those bytes to reach the endpoint.
  json::Json cloned =
      api("/aigc/voice/clone",
          {{"name", "我"}, {"local_path", sample}, {"spk_audio_base64", crypto::base64Encode(sampleBytes)}}, token_);
  ASSERT_EQ(cloned["status"], 200) << cloned.dump();
  EXPECT_EQ(cloned["data"]["imitates_sample"], true);
  EXPECT_FALSE(cloned["data"].contains("note"));
  // Scripted after the clone has been made. The first request recorded on this path is checked
  // below to carry the narration, so making the clone sends nothing there.
  fake_->setDefault("/v1/audio/clone", CannedAnswer::bytes("cloned speech"));

  HttpResult audio =
      gen({{"id", 201}, {"segmentid", narrationSegment(201)}, {"clone_name", cloned["data"]["clone_file_name"]}});
  ASSERT_EQ(audio.status, 200) << audio.body;
  EXPECT_EQ(audio.body, "cloned speech");
  auto form = fake_->requests("/v1/audio/clone").at(0);
  ASSERT_TRUE(form.part("file") && form.part("text") && form.part("model"));
  EXPECT_EQ(form.part("file")->body, sampleBytes);
  EXPECT_EQ(form.part("text")->body, "风起于青萍之末。");
  EXPECT_EQ(form.part("model")->body, "cloner");
  EXPECT_TRUE(fake_->requests("/v1/audio/speech").empty());
}

}  // namespace
}  // namespace mireval::cloud::test
