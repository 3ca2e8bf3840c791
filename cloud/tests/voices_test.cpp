/*
 * Checks the cloud's voices over its HTTP API: the catalogue, speech for a task's segment, and
 * clones made from a recording. A speech test first creates a task through makeSegments, since the
 * speech request names a stored segment and not a text, then saves the returned audio and measures
 * it. The fixture tests share the token that SetUp obtains. The last test needs no server: it
 * seeds the catalogue repeatedly into a database of its own to see which rows survive.
 */
#include "cloud_fixture.hpp"

#include "base/file_io.hpp"
#include "store/schema.hpp"
#include "speech/speech.hpp"
#include "store/voice_store.hpp"

namespace mireval::cloud::test {
namespace {

class VoicesTest : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    token_ = login(kAlice);
  }

  // A task with one narration and one source-sound segment; returns their ids.
  std::vector<int64_t> makeSegments(const std::string& narration, double rate, int64_t voiceid = 111) {
    // Callers rely on the order of the segments: index 0 of the returned ids is the narration,
    // index 1 the source sound. The rate is stored with the task here, as the speech requests
    // carry none.
    json::Json made =
        api("/dev/narrate",
            {{"path", makeVideo(2)},
             {"videoduration", 20.0},
             {"clip", false},
             {"voiceid", voiceid},
             {"voicedeploy", {{"voicerate", rate}, {"volume", 100}}},
             {"segments",
              {{{"start", 0}, {"end", 10}, {"narration", narration}}, {{"start", 10}, {"end", 20}, {"ost", 1}}}}},
            token_);
    EXPECT_EQ(made["status"], 2) << made.dump();
    return made["data"]["segmentids"].get<std::vector<int64_t>>();
  }

  // The duration ffprobe measures of the returned audio.
  double spokenSeconds(const HttpResult& audio) {
    // A fresh name per call keeps two recordings measured in one test apart.
    auto path = (dir_.path() / ("speech-" + crypto::uuidV4() + ".mp3")).string();
    EXPECT_TRUE(file_io::writeAll(path, audio.body));
    auto seconds = probeDuration(path);
    EXPECT_TRUE(seconds) << seconds.error().message();
    return seconds.value_or(0);
  }

  // A sine tone of `seconds` as WAV, made by ffmpeg.
  std::string makeTone(double seconds) {
    std::string path = (dir_.path() / "sample.wav").string();
    // The lavfi input generates the tone, so no sample file has to be kept with the tests; -y lets
    // a second call overwrite the first sample, as the name is fixed.
    auto outcome = process::run({.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "sine=duration=" + std::to_string(seconds), path}});
    EXPECT_TRUE(outcome && outcome->succeeded());
    return path;
  }

  std::string token_;
};

TEST_F(VoicesTest, CatalogueListsEspeakVoicesForTheBrowser) {
  json::Json listed =
      api("/aigc/voice/list", {{"pt", 5}, {"cateid", nullptr}, {"page", 1}, {"size", 20}, {"ismy", false}}, token_);
  ASSERT_EQ(listed["status"], 2);
  EXPECT_GE(listed["total"].get<int>(), 2);
  EXPECT_EQ(listed["list"][0]["id"], 111);
  EXPECT_EQ(listed["list"][0]["pt"], 5);
  EXPECT_EQ(api("/aigc/voice/get", {{"id", 114}}, token_)["data"]["voice"], "en-us");
  EXPECT_EQ(api("/aigc/voice/get", {{"id", 9}}, token_)["status"], 1);
  HttpResult demo = httpGet(listed["list"][0]["demo"]);
  EXPECT_EQ(demo.status, 200);
  EXPECT_GT(spokenSeconds(demo), 1.0);
}

TEST_F(VoicesTest, GenReturnsDecodableSpeechOfPlausibleLengthAtTheTasksRate) {
  const std::string sentence = "从前有一座山，山里有一座庙，庙里有个老和尚在讲故事。";
  auto normal = makeSegments(sentence, 1.0);
  auto fast = makeSegments(sentence, 2.0);
  HttpResult audio = post("/aigc/voice/gen", {{"id", 111}, {"segmentid", normal[0]}, {"emo_text", nullptr}}, token_);
  ASSERT_EQ(audio.status, 200) << audio.body;
  EXPECT_EQ(audio.contentType, "audio/mpeg");
  double normalSeconds = spokenSeconds(audio);
  EXPECT_GT(normalSeconds, 2.0);
  EXPECT_LT(normalSeconds, 20.0);
  // The id is null and the request names no rate, so the shorter speech must come from the rate
  // stored with the task. Double speed would ideally halve the length; the 0.75 limit leaves room,
  // so 8 s of normal speech has to drop below 6 s.
  HttpResult quick = post("/aigc/voice/gen", {{"id", nullptr}, {"segmentid", fast[0]}, {"emo_text", nullptr}}, token_);
  ASSERT_EQ(quick.status, 200);
  EXPECT_LT(spokenSeconds(quick), normalSeconds * 0.75);
}

TEST_F(VoicesTest, GenRefusesSegmentsItCannotSpeak) {
  auto ids = makeSegments("一句话。", 1.0);
  struct Case {
    json::Json body;
    std::string token;
    long status;
  };
  // The segment, its owner, the voice, the clone name and the type of the id are wrong in turn.
  // The fourth case shows that an unknown clone_name is refused even beside a valid id, so the
  // catalogue voice does not silently take over.
  const Case cases[] = {
      {{{"id", 111}, {"segmentid", ids[1]}}, token_, 400},       // source sound
      {{{"id", 111}, {"segmentid", ids[0]}}, login(kBob), 404},  // someone else's
      {{{"id", 999}, {"segmentid", ids[0]}}, token_, 404},       // no such voice
      {{{"id", 111}, {"segmentid", ids[0]}, {"clone_name", "x"}}, token_, 404},
      {{{"segmentid", "one"}}, token_, 400},
  };
  for (const auto& c : cases) EXPECT_EQ(post("/aigc/voice/gen", c.body, c.token).status, c.status) << c.body.dump();
}

TEST_F(VoicesTest, ClonesAreStoredListedUsableAndDeleted) {
  std::string sample = mireval::test::readFile(makeTone(9));
  json::Json cloned =
      api("/aigc/voice/clone",
          {{"local_path", "/rec/me.m4a"}, {"name", "我的声音"}, {"spk_audio_base64", crypto::base64Encode(sample)}},
          token_);
  ASSERT_EQ(cloned["status"], 200) << cloned.dump();
  // The clone's name doubles as its address: it is fetched for the preview, passed back as
  // clone_name for speech, and must be gone after the deletion.
  std::string cloneName = cloned["data"]["clone_file_name"];
  EXPECT_TRUE(cloneName.starts_with(cloud_->url() + "/voice/clone/")) << cloneName;
  EXPECT_EQ(cloned["data"]["local_path"], "/rec/me.m4a");
  EXPECT_EQ(cloned["data"]["name"], "我的声音");
  // Without a cloning endpoint the clone is an espeak-ng voice, and its record says so.
  EXPECT_EQ(cloned["data"]["imitates_sample"], false);
  EXPECT_TRUE(cloned["data"]["note"].get<std::string>().starts_with("espeak-ng")) << cloned.dump();
  HttpResult preview = httpGet(cloneName);  // the page plays the clone by its name
  ASSERT_EQ(preview.status, 200) << preview.body;
  EXPECT_GT(spokenSeconds(preview), 1.0);

  auto ids = makeSegments("克隆音色的测试。", 1.0);
  HttpResult spoken = post("/aigc/voice/gen", {{"id", 111}, {"segmentid", ids[0]}, {"clone_name", cloneName}}, token_);
  ASSERT_EQ(spoken.status, 200);
  HttpResult catalogue = post("/aigc/voice/gen", {{"id", 111}, {"segmentid", ids[0]}}, token_);
  EXPECT_NE(spoken.body, catalogue.body);  // the clone has a voice of its own

  json::Json listed = api("/aigc/voice/clonelist", {{"page", 1}, {"size", 20}}, token_);
  EXPECT_EQ(listed["status"], 200);
  EXPECT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["list"][0]["note"], cloned["data"]["note"]);
  // An empty body is accepted, and another user's list does not show the clone.
  EXPECT_EQ(api("/aigc/voice/clonelist", {}, login(kBob))["total"], 0);
  EXPECT_EQ(api("/aigc/voice/clonedelete", {{"id", cloned["data"]["id"]}}, token_)["status"], 200);
  // Deleting twice is reported as status 1, and the audio behind the name goes with the record.
  EXPECT_EQ(api("/aigc/voice/clonedelete", {{"id", cloned["data"]["id"]}}, token_)["status"], 1);
  EXPECT_EQ(httpGet(cloneName).status, 404);
}

TEST_F(VoicesTest, ClonesNeedANameAndARecording) {
  // An empty name, text that is not base64, and proper base64 whose bytes are no audio: the last
  // gets past decoding and must fail on its content.
  const json::Json refused[] = {
      {{"name", ""}, {"spk_audio_base64", "UklGRg=="}},
      {{"name", "n"}, {"spk_audio_base64", "***"}},
      {{"name", "n"}, {"spk_audio_base64", crypto::base64Encode("RIFF.... not sound")}},
  };
  for (const auto& body : refused) EXPECT_EQ(api("/aigc/voice/clone", body, token_)["status"], 1) << body.dump();
  EXPECT_EQ(api("/aigc/voice/clonelist", {}, token_)["total"], 0);
  // A refused recording must leave no file behind. is_empty throws if the directory does not
  // exist, so the clones directory itself has to be there.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "data" / "clones"));
}

TEST(VoiceCatalogueTest, SeedingFollowsTheConfigurationAndKeepsIdsMeaning) {
  mireval::test::TempDir dir;
  auto db = Database::open((dir.path() / "voices.db").string());
  ASSERT_TRUE(db) << db.error().message();
  createSchema(**db);
  seedVoiceCatalogue(**db, defaultCloudConfig().speech);
  auto ids = [&] {
    std::vector<int64_t> listed;
    for (const Row& row : (*db)->query("SELECT id FROM voices ORDER BY id")) listed.push_back(row.integer("id"));
    return listed;
  };
  EXPECT_EQ(ids(), (std::vector<int64_t>{111, 112, 113, 114, 115, 116}));
  EXPECT_EQ(defaultVoiceId(**db), kDefaultVoiceId);

  SpeechSettings configured{.kind = SpeechKind::OpenAi,
                            .http = {.url = "http://127.0.0.1:1/v1", .model = "tts-1"},
                            .voices = {{111, "温柔女声", "nova"}, {300, "新声音", "onyx"}},
                            .clone = std::nullopt};
  // Seeding again replaces the catalogue and does not add to it: 112 to 116 disappear, 300
  // arrives, and 111 keeps its id while its name, voice and model take the configured values.
  seedVoiceCatalogue(**db, configured);
  EXPECT_EQ(ids(), (std::vector<int64_t>{111, 300}));
  auto kept = findVoice(**db, 111);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->text("name"), "温柔女声");
  EXPECT_EQ(kept->text("voice"), "nova");
  EXPECT_EQ(kept->text("model"), "tts-1");

  configured.voices = {{300, "新声音", "onyx"}};
  seedVoiceCatalogue(**db, configured);
  EXPECT_EQ(defaultVoiceId(**db), 300);  // without the usual default, the first voice stands in
}

}  // namespace
}  // namespace mireval::cloud::test
