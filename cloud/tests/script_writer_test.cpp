// The storyboard of a task as the cloud writes it: from the film facts of its material, by the writer
// its model and channels name, with the configuration as the source of the models the page lists.
#include <thread>

#include "analysis/film_store.hpp"
#include "cloud_fixture.hpp"
#include "writing/film_tables.hpp"
#include "writing/task_writing.hpp"

namespace mireval::cloud::test {
namespace {

using namespace std::chrono_literals;

// The ids reappear as plain digits in the channel lists and expected JSON of the tests below, so a
// change here has to be made there too.
constexpr int64_t kOwnModel = 9;
constexpr int64_t kUnreachableChannel = 91;
constexpr int64_t kOfflineChannel = 92;

// Sets up a cloud with one extra model that has a failing and a working channel, plus one material
// with known film facts, so that what the writers produce can be checked against that film.
class ScriptWriterTest : public CloudFixture {
 protected:
  void SetUp() override {
    Settings settings;
    settings.dataDir = (dir_.path() / "data").string();
    settings.accounts = {kAlice};
    settings.scriptDelayMs = 0;
    settings.devApi = true;
    // Nothing listens on port 1 of loopback: the channel fails at once, as an unreachable server does.
    WriterChannel unreachable{
        .id = kUnreachableChannel,
        .name = "自备通道",
        .disabled = false,
        .kind = WriterKind::OpenAi,
        .http = {.url = "http://127.0.0.1:1/v1", .model = "m", .keyEnv = {}, .timeoutSeconds = 2}};
    // The offline writer calls no server, so its connection settings stay empty.
    WriterChannel offline{
        .id = kOfflineChannel, .name = "本机备用", .disabled = false, .kind = WriterKind::Offline, .http = {}};
    // The page lists the channels in this order. Which of them a task may use is decided by the
    // task's own "channel" field.
    settings.config.models.push_back({.id = kOwnModel, .name = "自备模型", .channels = {unreachable, offline}});
    auto started = Cloud::start(settings);
    ASSERT_TRUE(started) << started.error().message();
    cloud_ = std::move(*started);
    token_ = login(kAlice);

    // A parsed 90 s material whose analysis found storyFilm()'s dialogue and shots.
    json::Json made = api("/dev/narrate",
                          {{"path", makeVideo(1)},
                           {"videoduration", 90},
                           {"clip", false},
                           {"segments", {{{"start", 0}, {"end", 1}, {"narration", "甲"}}}}},
                          token_);
    ASSERT_EQ(made["status"], 2) << made.dump();
    videoid_ = made["data"]["videoid"];
    // Opens the database file of the running cloud a second time and writes the facts straight
    // into it. This has to come after the start, which is given that data directory, and after the
    // task above, whose answer supplies the id the facts are stored under.
    auto db = Database::open((dir_.path() / "data" / "cloud.db").string());
    ASSERT_TRUE(db) << db.error().message();
    storeFilmFacts(**db, videoid_, storyFilm());
  }

  // Creates the task and waits until its storyboard is written (or failed); the task's bundle.
  json::Json writeTask(json::Json form) {
    form["videoid"] = videoid_;
    form["target"] = 2;
    json::Json added = api("/aigc/narrate/addtask", form, token_);
    EXPECT_EQ(added["status"], 2) << added.dump();
    // Writing goes on in the background after the task is added, so the status is polled: 200
    // tries with 50 ms between them, about 10 s in all. Any status other than "GENING" ends the
    // wait, so a failed task returns at once and the caller checks which it was.
    for (int i = 0; i < 200; ++i) {
      json::Json bundle = api("/aigc/narrate/gettask", {{"id", added["id"]}}, token_)["data"];
      if (bundle["task"]["status"] != "GENING") return bundle;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the storyboard was never written";
    return {};
  }

  std::string token_;
  int64_t videoid_{0};
};

TEST_F(ScriptWriterTest, TheOfflineWriterTellsTheFilmsOwnStory) {
  json::Json bundle = writeTask({{"plan", 1}, {"duration", 60}, {"introduce", ""}});
  EXPECT_EQ(bundle["task"]["status"], "GENOK");
  EXPECT_EQ(bundle["task"]["message"], "分镜生成完成");
  const json::Json& segments = bundle["segment"];
  ASSERT_GE(segments.size(), 8u);
  double total = 0;
  size_t quoting = 0, heard = 0;
  for (const auto& segment : segments) {
    total += segment["end"].get<double>() - segment["start"].get<double>();
    heard += segment["ost"] == 1 ? 1 : 0;
    std::string narration = segment["narration"];
    // Counts matches of film lines, not segments: a narration that holds two lines of dialogue
    // adds two. The bound below is half the number of segments, so 8 segments need at least 4
    // matches.
    for (const Cue& cue : storyFilm().dialogue) quoting += narration.find(cue.text) != std::string::npos ? 1 : 0;
  }
  // The segments together must fill the asked 60 s to within a tenth, that is 54 to 66 s.
  EXPECT_NEAR(total, 60, 6);
  EXPECT_GE(heard, 1u);
  EXPECT_GE(quoting, segments.size() / 2);
}

TEST_F(ScriptWriterTest, AFailingChannelFallsBackToTheNextOneTheTaskNames) {
  // The channels are a JSON list inside a string. Channel 91 fails to connect and the task still
  // succeeds, so the writer went on to 92.
  json::Json fallback = writeTask({{"plan", 2}, {"modelid", kOwnModel}, {"channel", "[91,92]"}});
  EXPECT_EQ(fallback["task"]["status"], "GENOK");
  EXPECT_FALSE(fallback["segment"].empty());

  // Naming only the failing channel must fail the task: the model's other channel would work, but
  // it is not used unless the task names it.
  json::Json failed = writeTask({{"plan", 2}, {"modelid", kOwnModel}, {"channel", "[91]"}});
  EXPECT_EQ(failed["task"]["status"], "FAIL");
  // Finding the text at position 0 means the message starts with it. The reason that follows the
  // colon is left open.
  EXPECT_EQ(failed["task"]["message"].get<std::string>().rfind("通道「自备通道」请求失败：", 0), 0u)
      << failed["task"]["message"];
}

TEST_F(ScriptWriterTest, ThePageListsTheConfiguredModelsAndChannels) {
  json::Json models = api("/aigc/models/namelist", {{"from", "soft"}}, token_)["list"];
  ASSERT_EQ(models.size(), 4u);  // the three of the default and the configured one
  // The configured model comes after the default ones, and the page is given just its id and name.
  EXPECT_EQ(models[3], json::Json({{"id", kOwnModel}, {"name", "自备模型"}}));
  json::Json channels = api("/aigc/models/channellist", {{"model_id", kOwnModel}}, token_)["list"];
  // Both channels were configured with disabled = false, which the page sees as status 0. The
  // exact comparison also keeps the server address and key settings out of the answer.
  EXPECT_EQ(channels,
            json::Json::parse(R"([{"id":91,"name":"自备通道","status":0},{"id":92,"name":"本机备用","status":0}])"));
}

TEST_F(ScriptWriterTest, HighlightsQuoteTheFilm) {
  json::Json made = api("/aigc/narrate/generatesummary", {{"id", videoid_}, {"model_id", 1}}, token_);
  ASSERT_EQ(made["status"], 2) << made.dump();
  // The summary is JSON text held in a string field, so it needs a second parse after the answer
  // itself.
  json::Json summary = json::Json::parse(made["data"]["summary"].get<std::string>());
  // Searching the dumped value finds the quoted line wherever it sits in that section, without
  // fixing the section's inner layout.
  EXPECT_NE(summary["twist"].dump().find("原来当年的大火不是意外"), std::string::npos) << summary.dump();
  EXPECT_NE(summary["romance"].dump().find("阿明一直在等你"), std::string::npos) << summary.dump();
  EXPECT_NE(summary["pain"].dump().find("对不起"), std::string::npos) << summary.dump();
}

// Needs no cloud: it calls the conversion from a task's stored fields to writing options directly.
TEST(TaskWritingTest, TheVoiceRateComesFromTheVoiceSettingsElseTheTask) {
  struct Case {
    json::Json fields;
    double rate;
  };
  // The voice settings are themselves JSON text in a string. A rate found there wins, 1.5 over the
  // task's 0.8; settings without one leave the task's 0.8. A rate that is not a number, with none
  // on the task either, gives the normal speed 1.0, as does a task with no fields.
  const Case cases[] = {
      {{{"voicedeploy", R"({"voicerate":1.5})"}, {"voicerate", 0.8}}, 1.5},
      {{{"voicedeploy", ""}, {"voicerate", 0.8}}, 0.8},
      {{{"voicedeploy", R"({"voicerate":"fast"})"}}, 1.0},
      {json::Json::object(), 1.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(writing::writingOptionsOf(c.fields).speechRate, c.rate) << c.fields.dump();
  auto options =
      writing::writingOptionsOf({{"introduce", "参考"}, {"describe", "幽默"}, {"plan", 2}, {"duration", 45}});
  EXPECT_EQ(options.introduce, "参考");
  EXPECT_EQ(options.describe, "幽默");
  EXPECT_EQ(options.plan, 2);
  // The task's "duration" becomes the target length of the storyboard.
  EXPECT_DOUBLE_EQ(options.target, 45);
}

}  // namespace
}  // namespace mireval::cloud::test
