/*
 * Drives the narration endpoints of a running cloud as a logged-in client: requests go through
 * api() with a token, and the status changes and clipping orders they cause arrive on a push
 * connection. Every test starts with one 12-second material owned by the fixture's account. The
 * connection has to be open before the request whose messages are awaited. The waits also
 * synchronise: creation announces GENING and then GENOK, and the second one marks the storyboard
 * as written, so segments are read after it. Answers carry status 2 for success and 1 for a
 * refusal.
 */
#include "cloud_fixture.hpp"

namespace mireval::cloud::test {
namespace {

class NarrationTest : public CloudFixture {
 protected:
  // The login precedes the material because the material is added under its token, which makes
  // that account the owner. A fatal failure here makes googletest skip the test body, so no test
  // runs without a valid videoid_.
  void SetUp() override {
    CloudFixture::SetUp();
    token_ = login(kAlice);
    json::Json added = api("/aigc/material/add", {{"path", makeVideo(12)}, {"type", 1}}, token_);
    ASSERT_EQ(added["status"], 2) << added.dump();
    videoid_ = added["data"]["id"];
  }

  // Returns the whole answer rather than its data, so that callers can also check the status of a
  // deleted task or compare complete answers across a restart.
  json::Json bundle(int64_t id) { return api("/aigc/narrate/gettask", {{"id", id}}, token_); }

  std::string token_;
  int64_t videoid_{0};
};

// Covers the unattended path: with target 1 the clipping order follows the finished storyboard
// without another request. The reference copy holds three sentences, ended by 。, ！ and ？, and so
// gives three segments.
TEST_F(NarrationTest, AddTaskWritesTheStoryboardAndSendsClipTask) {
  auto client = connectPush(token_);
  json::Json added = api("/aigc/narrate/addtask",
                         {{"videoid", videoid_},
                          {"target", 1},
                          {"plan", 1},
                          {"introduce", "开场。转折！结局？"},
                          {"subtitle", {{"position", "bottom"}}},
                          {"voiceid", 112}},
                         token_);
  ASSERT_EQ(added["status"], 2) << added.dump();
  int64_t id = added["id"];
  // The answer comes back while the storyboard is still being written; the pushes below report the
  // progress.
  EXPECT_EQ(added["data"]["status"], "GENING");

  // Both waits name the same message type and each takes the next one, so their order is what
  // tells GENING from GENOK.
  auto gening = client->waitFor("changeNarrateTask");
  ASSERT_TRUE(gening);
  EXPECT_EQ((*gening)["status"], "GENING");
  auto genok = client->waitFor("changeNarrateTask");
  ASSERT_TRUE(genok);
  EXPECT_EQ((*genok)["status"], "GENOK");
  auto clip = client->waitFor("clipTask");
  ASSERT_TRUE(clip);
  // The complete payload is compared, so an additional field in the order would fail here too.
  EXPECT_EQ(*clip, json::Json({{"id", id}, {"speek", true}}));

  json::Json data = bundle(id)["data"];
  EXPECT_EQ(data["task"]["id"], id);
  EXPECT_EQ(data["task"]["videoid"], videoid_);
  EXPECT_EQ(data["task"]["subtitle"], R"({"position":"bottom"})");  // objects travel as JSON text
  EXPECT_EQ(data["task"]["video"]["id"], videoid_);
  EXPECT_EQ(data["voice"]["id"], 112);
  // The material was never analysed: no dialogue to keep as source sound, so one narration per sentence
  // of the reference copy, over the whole 12 s.
  EXPECT_EQ(data["task"]["message"], "未识别到影片对白，解说依据画面分段生成");
  const json::Json& segments = data["segment"];
  // The size is asserted before the indexing, since segments[2] would lie past the end of a
  // shorter array.
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0]["narration"], "开场。");
  EXPECT_EQ(segments[2]["narration"], "结局？");
  for (const auto& segment : segments) EXPECT_EQ(segment["ost"], 0);
  EXPECT_DOUBLE_EQ(segments[2]["end"].get<double>(), 12.0);
  EXPECT_EQ(segments[0]["taskid"], id);
}

// With target 2 the task stops at GENOK, and no clipping order may follow on its own.
TEST_F(NarrationTest, ManualTargetWaitsForTheUser) {
  auto client = connectPush(token_);
  json::Json added = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 2}}, token_);
  int64_t id = added["id"];
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  auto genok = client->waitFor("changeNarrateTask");
  ASSERT_TRUE(genok);
  EXPECT_EQ((*genok)["status"], "GENOK");
  // Absence can only be shown by letting the time run out, so a passing run spends the full 400 ms
  // here.
  EXPECT_FALSE(client->waitFor("clipTask", std::chrono::milliseconds(400)));
  json::Json written = bundle(id)["data"]["segment"];
  ASSERT_EQ(written.size(), 2u);  // a 12 s video without dialogue: one segment per six seconds
  EXPECT_EQ(written[0]["narration"].get<std::string>().find("这是第"), std::string::npos);

  // Editing keeps unsent fields and rewrites the storyboard.
  api("/aigc/narrate/addtask", {{"id", id}, {"introduce", "甲。乙。"}}, token_);
  // An edit repeats the GENING and GENOK pair. Waiting for both keeps bundle() from reading the
  // storyboard of the first run.
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  json::Json edited = bundle(id)["data"];
  // The edit sent only the id and the new copy, so the target still has to be the 2 given at
  // creation.
  EXPECT_EQ(edited["task"]["target"], 2);
  // Two sentences in the new copy give two segments.
  EXPECT_EQ(edited["segment"].size(), 2u);
}

TEST_F(NarrationTest, AddTaskRefusesAnotherAccountsMaterial) {
  // The material belongs to the fixture's account, while the request carries the other account's
  // token. The expected message says that the material does not exist, so a foreign id is answered
  // as an absent one.
  json::Json answer = api("/aigc/narrate/addtask", {{"videoid", videoid_}}, login(kBob));
  EXPECT_EQ(answer["status"], 1);
  EXPECT_EQ(answer["msg"], "素材不存在");
}

TEST_F(NarrationTest, StatusPushesAndSpeechPathsAreRecordedAndEchoed) {
  auto client = connectPush(token_);
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 2}}, token_)["id"];
  // Takes the two messages of the creation off the connection; otherwise the wait after the
  // SUCCESS report would return one of them.
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  int64_t segment = bundle(id)["data"]["segment"][0]["id"];

  // The additional brace level makes "segment" an array holding one object. The path sent here as
  // "path" is read back from the segment as "speechdir".
  json::Json voice = api("/aigc/narrate/updatevoicepath",
                         {{"taskid", id}, {"segment", {{{"id", segment}, {"path", "/tmp/speech/a.mp3"}}}}}, token_);
  EXPECT_EQ(voice["status"], 2);
  EXPECT_EQ(bundle(id)["data"]["segment"][0]["speechdir"], "/tmp/speech/a.mp3");

  json::Json pushed =
      api("/aigc/narrate/pushtaskstatus",
          {{"taskid", id}, {"status", "SUCCESS"}, {"message", "剪辑视频成功"}, {"path", "/out/a.mp4"}}, token_);
  EXPECT_EQ(pushed["status"], 2);
  auto change = client->waitFor("changeNarrateTask");
  ASSERT_TRUE(change);
  EXPECT_EQ((*change)["status"], "SUCCESS");
  EXPECT_EQ((*change)["path"], "/out/a.mp4");
  // Null stands for "not given" here: the status moves from SUCCESS to CLIP, and the earlier path
  // has to survive.
  api("/aigc/narrate/pushtaskstatus", {{"taskid", id}, {"status", "CLIP"}, {"message", nullptr}, {"path", nullptr}},
      token_);
  json::Json listed = api("/aigc/narrate/tasklist", {{"page", 1}, {"size", 10}, {"videoid", videoid_}}, token_);
  EXPECT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["list"][0]["status"], "CLIP");
  EXPECT_EQ(listed["list"][0]["path"], "/out/a.mp4");  // a status without a path keeps the result
  // This test creates a single task, so id + 100 names none and the report is refused.
  EXPECT_EQ(api("/aigc/narrate/pushtaskstatus", {{"taskid", id + 100}, {"status", "CLIP"}}, token_)["status"], 1);
  // Only the contract's statuses are recorded.
  json::Json unknown = api("/aigc/narrate/pushtaskstatus", {{"taskid", id}, {"status", "DONE"}}, token_);
  EXPECT_EQ(unknown["status"], 1);
  EXPECT_EQ(unknown["msg"], "未知的任务状态: DONE");
  // A refused report must leave the recorded status as it was.
  EXPECT_EQ(bundle(id)["data"]["task"]["status"], "CLIP");
}

TEST_F(NarrationTest, ReclipTypesOrderTheRightClipping) {
  auto client = connectPush(token_);
  // Target 2 sends no order at creation, so the first clipTask below can only come from the first
  // reclip.
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 2}}, token_)["id"];
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  // Each pair is a reclip type and the speek flag its order must carry: type 3 orders without
  // speech, types 2 and 1 with it. Type 4 is outside the range and refused after the loop.
  const std::pair<int, bool> cases[] = {{3, false}, {2, true}, {1, true}};
  for (const auto& [type, speek] : cases) {
    EXPECT_EQ(api("/aigc/narrate/reclip", {{"id", id}, {"type", type}}, token_)["status"], 2);
    // Each round takes its own order before the next request, so flags of different types cannot
    // be mixed up. No status is reported in between, which means a reclip is accepted while the
    // previous order is still open.
    auto clip = client->waitFor("clipTask");
    ASSERT_TRUE(clip) << type;
    EXPECT_EQ((*clip)["speek"], speek) << type;
  }
  EXPECT_EQ(api("/aigc/narrate/reclip", {{"id", id}, {"type", 4}}, token_)["status"], 1);
}

TEST_F(NarrationTest, PendingTasksAreCountedAndStartedTogether) {
  auto client = connectPush(token_);
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 1}}, token_)["id"];
  // Takes the order sent at creation, so that the clipTask awaited after startallclipping is a
  // second one.
  ASSERT_TRUE(client->waitFor("clipTask"));
  // An ordered task counts as pending until its end is reported; the SUCCESS below brings the
  // count back to 0.
  EXPECT_EQ(api("/aigc/narrate/clippingcount", json::Json::object(), token_)["data"]["count"], 1);
  json::Json started = api("/aigc/narrate/startallclipping", json::Json::object(), token_);
  EXPECT_EQ(started["data"]["started"], 1);
  auto clip = client->waitFor("clipTask");
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)["id"], id);
  api("/aigc/narrate/pushtaskstatus", {{"taskid", id}, {"status", "SUCCESS"}, {"path", "/o.mp4"}}, token_);
  EXPECT_EQ(api("/aigc/narrate/clippingcount", json::Json::object(), token_)["data"]["count"], 0);
}

TEST_F(NarrationTest, TaskListPagesAreClampedAndFiltered) {
  // There is no wait for the storyboards, because the list shows tasks in whatever state they are.
  for (int i = 0; i < 3; ++i) api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 2}}, token_);
  // With three tasks and a size of 2, page 1 shows two and page 2 the one left, while page 9 would
  // start at offset 16. An empty keyword and a null status filter nothing out.
  const struct {
    json::Json query;
    size_t shown;
  } cases[] = {
      {{{"page", 1}, {"size", 2}, {"keyword", ""}, {"status", nullptr}}, 2},
      {{{"page", 2}, {"size", 2}, {"keyword", ""}, {"status", nullptr}}, 1},
      {{{"page", 9}, {"size", 2}}, 0},       // past the end: an empty page, the total stays
      {{{"page", 0}, {"size", 100000}}, 3},  // page 1, size clamped
      {{{"page", 1}, {"size", 8}, {"videoid", 424242}}, 0},
  };
  for (const auto& c : cases) {
    json::Json answer = api("/aigc/narrate/tasklist", c.query, token_);
    EXPECT_EQ(answer["list"].size(), c.shown) << c.query.dump();
    // The total counts the matches before paging, so it is 3 even for an empty page. Only the case
    // with a videoid, which no task has, expects 0.
    EXPECT_EQ(answer["total"], c.query.contains("videoid") ? 0 : 3) << c.query.dump();
  }
  json::Json card = api("/aigc/narrate/tasklist", {{"page", 1}, {"size", 10}}, token_)["list"][0];
  // Only the presence of the keys is checked, as their values may be empty at this stage.
  for (const char* key : {"id", "videoid", "status", "message", "path", "target", "plan"}) {
    EXPECT_TRUE(card.contains(key)) << key;
  }
  EXPECT_EQ(card["video"]["id"], videoid_);
  EXPECT_TRUE(card["video"].contains("remarks") && card["video"].contains("path"));
}

TEST_F(NarrationTest, EveryFieldOfTheCreationDialogIsKept) {
  // The values include nulls, zeros, a fraction and an empty array, which a store that drops or
  // defaults "empty" values would change.
  json::Json subtitle = {{"font", "WenQuanYi Micro Hei"},
                         {"fontname", "文泉驿微米黑"},
                         {"fontsize", 48},
                         {"position", "customize"},
                         {"positionY", 65.5},
                         {"color", "#ffe14d"},
                         {"stroke_color", nullptr},
                         {"stroke_width", 0},
                         {"bg_color", nullptr},
                         {"blur", 1},
                         {"blurtop", 795},
                         {"blurheight", 112},
                         {"text", json::Json::array()}};
  json::Json deploy = {{"clone_name", "clone_a.wav"},
                       {"name", "我的声音"},
                       {"spk_audio", ""},
                       {"emo_audio", ""},
                       {"voicerate", 1.3},
                       {"volume", 150},
                       {"speed", "high"},
                       {"pitch", "moderate"},
                       {"emotion", ""}};
  // The reference has to name an existing task of the same account, so one is created first.
  int64_t reference = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 2}}, token_)["id"];
  json::Json form = {{"videoid", videoid_},
                     {"modelid", 2},
                     {"channel", "[4]"},
                     {"target", 2},
                     {"duration", 6},
                     {"describe", "使用幽默风趣解说风格"},
                     {"introduce", "开场。转折。结局。"},
                     {"reference", {reference}},
                     {"plan", 1},
                     {"aspect", 2},
                     {"aspectname", "16:9"},
                     {"width", 1344},
                     {"height", 768},
                     {"voicetype", 2},
                     {"voiceid", 112},
                     {"voicept", 5},
                     {"volume", 100},
                     {"bgm", "/music/bgm.mp3"},
                     {"bgmvolume", 0},
                     {"subtitle", subtitle.dump()},
                     {"voicedeploy", deploy.dump()}};
  json::Json added = api("/aigc/narrate/addtask", form, token_);
  ASSERT_EQ(added["status"], 2) << added.dump();
  int64_t id = added["id"];
  json::Json task;
  // No push connection is open here, so the test polls: 100 tries with pauses of 50 ms, about 5 s.
  // If GENOK never comes, the checks below run on the last answer.
  for (int i = 0; i < 100; ++i) {
    task = api("/aigc/narrate/gettask", {{"id", id}, {"simple", true}}, token_)["data"]["task"];
    if (task["status"] == "GENOK") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Walks the form itself, so a field added to it is checked without further code. The reference
  // list is the exception: it is sent as an array and comes back as JSON text, for example "[5]"
  // for id 5.
  for (const auto& [key, value] : form.items()) {
    if (key == "reference")
      EXPECT_EQ(task[key], json::Json::array({reference}).dump());
    else
      EXPECT_EQ(task[key], value) << key;
  }
  // A target of 6 s over a 12 s video: stretches in order inside the film that last 6 s together.
  json::Json segments = bundle(id)["data"]["segment"];
  ASSERT_FALSE(segments.empty());
  double total = 0;
  double previousEnd = 0;
  for (const auto& s : segments) {
    // Stretches may touch but not overlap. Since previousEnd starts at 0, this also rules out a
    // negative start.
    EXPECT_GE(s["start"].get<double>(), previousEnd);
    EXPECT_LE(s["end"].get<double>(), 12.0);
    previousEnd = s["end"].get<double>();
    total += s["end"].get<double>() - s["start"].get<double>();
  }
  // The tolerance is a tenth of the target, so totals from 5.4 to 6.6 s pass.
  EXPECT_NEAR(total, 6.0, 0.6);
}

TEST_F(NarrationTest, TaskFormsThatCannotWorkAreRefused) {
  // A real task of the other account, so the reference case below is refused for its ownership and
  // not for a made-up id.
  int64_t bobsTask = 0;
  {
    std::string bob = login(kBob);
    json::Json material = api("/aigc/material/add", {{"path", "/v/b.mp4"}, {"type", 1}}, bob);
    bobsTask = api("/aigc/narrate/addtask", {{"videoid", material["data"]["id"]}}, bob)["id"];
  }
  const std::pair<json::Json, const char*> cases[] = {
      {{{"modelid", 77}}, "模型不存在"},
      {{{"modelid", 1}, {"channel", "[3]"}}, "所选通道不可用"},
      {{{"reference", {bobsTask}}}, "参考任务不存在"},
      {{{"voicetype", 2}, {"voicedeploy", R"({"clone_name":""})"}}, "请选择克隆音色音频"},
  };
  // The body is copied because a valid videoid is added to it, which leaves the field under test
  // as the reason for the refusal.
  for (auto [body, msg] : cases) {
    body["videoid"] = videoid_;
    json::Json answer = api("/aigc/narrate/addtask", body, token_);
    EXPECT_EQ(answer["status"], 1) << body.dump();
    EXPECT_EQ(answer["msg"], msg) << body.dump();
  }
}

TEST_F(NarrationTest, DeletingOrStoppingTellsTheClientToCancel) {
  auto client = connectPush(token_);
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 1}}, token_)["id"];
  ASSERT_TRUE(client->waitFor("clipTask"));
  api("/aigc/narrate/pushtaskstatus", {{"taskid", id}, {"status", "EDITING"}}, token_);
  EXPECT_EQ(api("/aigc/narrate/stoptask", {{"id", id}}, token_)["status"], 2);
  EXPECT_EQ(client->waitFor("cancelTask"), json::Json({{"id", id}}));
  // Stopping a task in EDITING only asks the client to cancel. The client's own FAIL report ends
  // the task, after which a second stop is refused as already ended.
  api("/aigc/narrate/pushtaskstatus", {{"taskid", id}, {"status", "FAIL"}, {"message", "context canceled"}}, token_);
  EXPECT_EQ(api("/aigc/narrate/stoptask", {{"id", id}}, token_)["msg"], "任务已结束");
  EXPECT_EQ(api("/aigc/narrate/deltask", {{"id", id}}, token_)["status"], 2);
  EXPECT_EQ(client->waitFor("cancelTask"), json::Json({{"id", id}}));
}

class SlowScriptTest : public NarrationTest {
 protected:
  // Set in the constructor because googletest runs it before SetUp(), so the delay is in place
  // when the fixture is prepared.
  SlowScriptTest() { scriptDelayMs_ = 600; }
};

TEST_F(SlowScriptTest, StoppingWhileTheScriptIsWrittenPreventsTheClipping) {
  auto client = connectPush(token_);
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 1}}, token_)["id"];
  // Sent right after the creation, to arrive within the 600 ms the script takes.
  ASSERT_EQ(api("/aigc/narrate/stoptask", {{"id", id}}, token_)["status"], 2);
  EXPECT_TRUE(client->waitFor("cancelTask"));
  // Waits twice the script delay, so an order sent once the script is finished would still be
  // caught.
  EXPECT_FALSE(client->waitFor("clipTask", std::chrono::milliseconds(1200)));
  // No client reported anything: stopping during the writing ends the task by itself.
  EXPECT_EQ(api("/aigc/narrate/gettask", {{"id", id}}, token_)["data"]["task"]["status"], "FAIL");
}

TEST_F(NarrationTest, TasksSurviveARestartAndCanBeDeleted) {
  auto client = connectPush(token_);
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 1}}, token_)["id"];
  // Once the order has arrived the storyboard is complete, so the snapshot below is of a settled
  // task.
  ASSERT_TRUE(client->waitFor("clipTask"));
  client.reset();
  json::Json before = bundle(id);
  restart();
  // The request reuses the old token, so the login has to survive the restart along with the task.
  EXPECT_EQ(bundle(id), before);
  EXPECT_EQ(api("/aigc/narrate/deltask", {{"id", id}}, token_)["status"], 2);
  EXPECT_EQ(bundle(id)["status"], 1);
  EXPECT_EQ(api("/aigc/narrate/deltask", {{"id", id}}, token_)["status"], 1);
}

}  // namespace
}  // namespace mireval::cloud::test
