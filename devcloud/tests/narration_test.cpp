/*
 * Runs the narration endpoints end to end: setup logs in as one account and adds a 12-second
 * video, and each test then adds tasks on that video through api and checks both the answers and
 * the messages pushed to a connected client. A normal task pushes GENING, then GENOK, and a target
 * 1 task also gets a clipTask. Successive waits for one message name yield successive messages, so
 * a test must take the two changeNarrateTask pushes before it can wait for a later status.
 */
#include "cloud_fixture.hpp"

namespace mireval::devcloud::test {
namespace {

class NarrationTest : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    token_ = login(kAlice);
    json::Json added = api("/aigc/material/add", {{"path", makeVideo(12)}, {"type", 1}}, token_);
    // A fatal failure here also keeps the test body from running, so no test works with a videoid_
    // still at 0.
    ASSERT_EQ(added["status"], 2) << added.dump();
    videoid_ = added["data"]["id"];
  }

  // Returns the whole answer, not just its data, so callers can also check the status of a task
  // that is gone.
  json::Json bundle(int64_t id) { return api("/aigc/narrate/gettask", {{"id", id}}, token_); }

  std::string token_;
  int64_t videoid_{0};
};

TEST_F(NarrationTest, AddTaskWritesTheStoryboardAndSendsClipTask) {
  // Connected before the task is added, so a client is already listening when the first GENING
  // push goes out.
  auto client = connectPush(token_);
  json::Json added = api("/aigc/narrate/addtask",
                         {{"videoid", videoid_}, {"target", 1}, {"plan", 1}, {"introduce", "开场。转折！结局？"},
                          {"subtitle", {{"position", "bottom"}}}, {"voiceid", 112}},
                         token_);
  ASSERT_EQ(added["status"], 2) << added.dump();
  int64_t id = added["id"];
  EXPECT_EQ(added["data"]["status"], "GENING");

  auto gening = client->waitFor("changeNarrateTask");
  ASSERT_TRUE(gening);
  EXPECT_EQ((*gening)["status"], "GENING");
  auto genok = client->waitFor("changeNarrateTask");
  ASSERT_TRUE(genok);
  EXPECT_EQ((*genok)["status"], "GENOK");
  auto clip = client->waitFor("clipTask");
  ASSERT_TRUE(clip);
  EXPECT_EQ(*clip, json::Json({{"id", id}, {"speek", true}}));

  json::Json data = bundle(id)["data"];
  EXPECT_EQ(data["task"]["id"], id);
  EXPECT_EQ(data["task"]["videoid"], videoid_);
  EXPECT_EQ(data["task"]["subtitle"], R"({"position":"bottom"})");  // objects travel as JSON text
  EXPECT_EQ(data["task"]["video"]["id"], videoid_);
  EXPECT_EQ(data["voice"]["id"], 112);
  const json::Json& segments = data["segment"];
  ASSERT_EQ(segments.size(), 4u);  // three sentences and one source-sound segment
  EXPECT_EQ(segments[0]["narration"], "开场。");
  EXPECT_EQ(segments[3]["ost"], 1);
  // The storyboard covers the whole video, so the source-sound segment that follows the third
  // sentence ends at 12 s.
  EXPECT_DOUBLE_EQ(segments[3]["end"].get<double>(), 12.0);
  EXPECT_EQ(segments[0]["taskid"], id);
}

TEST_F(NarrationTest, ManualTargetWaitsForTheUser) {
  auto client = connectPush(token_);
  json::Json added = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 2}}, token_);
  int64_t id = added["id"];
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  auto genok = client->waitFor("changeNarrateTask");
  ASSERT_TRUE(genok);
  EXPECT_EQ((*genok)["status"], "GENOK");
  // Target 2 stops at GENOK. Showing that no clipTask comes means waiting out the full 400 ms.
  EXPECT_FALSE(client->waitFor("clipTask", std::chrono::milliseconds(400)));
  EXPECT_EQ(bundle(id)["data"]["segment"].size(), 1u);  // a 12 s video gets one placeholder

  // Editing keeps unsent fields and rewrites the storyboard.
  api("/aigc/narrate/addtask", {{"id", id}, {"introduce", "甲。乙。"}}, token_);
  // An edit runs the generation again and pushes GENING and GENOK once more. Both are taken before
  // the bundle is read, so the segments seen are the rewritten ones: two sentences give two, in
  // place of the single placeholder.
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  json::Json edited = bundle(id)["data"];
  EXPECT_EQ(edited["task"]["target"], 2);
  EXPECT_EQ(edited["segment"].size(), 2u);
}

TEST_F(NarrationTest, AddTaskRefusesAnotherAccountsMaterial) {
  json::Json answer = api("/aigc/narrate/addtask", {{"videoid", videoid_}}, login(kBob));
  EXPECT_EQ(answer["status"], 1);
  // The account is told that the material does not exist, not that it belongs to someone else.
  EXPECT_EQ(answer["msg"], "素材不存在");
}

TEST_F(NarrationTest, StatusPushesAndSpeechPathsAreRecordedAndEchoed) {
  auto client = connectPush(token_);
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 2}}, token_)["id"];
  // Takes the GENING and GENOK pushes, so the next changeNarrateTask can only be the one caused by
  // pushtaskstatus below.
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  int64_t segment = bundle(id)["data"]["segment"][0]["id"];

  json::Json voice = api("/aigc/narrate/updatevoicepath",
                         {{"taskid", id}, {"segment", {{{"id", segment}, {"path", "/tmp/speech/a.mp3"}}}}}, token_);
  EXPECT_EQ(voice["status"], 2);
  EXPECT_EQ(bundle(id)["data"]["segment"][0]["speechdir"], "/tmp/speech/a.mp3");

  json::Json pushed = api("/aigc/narrate/pushtaskstatus",
                          {{"taskid", id}, {"status", "SUCCESS"}, {"message", "剪辑视频成功"}, {"path", "/out/a.mp4"}},
                          token_);
  EXPECT_EQ(pushed["status"], 2);
  auto change = client->waitFor("changeNarrateTask");
  ASSERT_TRUE(change);
  EXPECT_EQ((*change)["status"], "SUCCESS");
  EXPECT_EQ((*change)["path"], "/out/a.mp4");
  api("/aigc/narrate/pushtaskstatus", {{"taskid", id}, {"status", "CLIP"}, {"message", nullptr}, {"path", nullptr}},
      token_);
  json::Json listed = api("/aigc/narrate/tasklist", {{"page", 1}, {"size", 10}, {"videoid", videoid_}}, token_);
  EXPECT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["list"][0]["status"], "CLIP");
  EXPECT_EQ(listed["list"][0]["path"], "/out/a.mp4");  // a status without a path keeps the result
  // The id lies well past the one task this test created, so a status for an unknown task is
  // refused.
  EXPECT_EQ(api("/aigc/narrate/pushtaskstatus", {{"taskid", id + 100}, {"status", "CLIP"}}, token_)["status"], 1);
}

TEST_F(NarrationTest, ReclipTypesOrderTheRightClipping) {
  auto client = connectPush(token_);
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 2}}, token_)["id"];
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  ASSERT_TRUE(client->waitFor("changeNarrateTask"));
  // Type 3 orders a clipping with speek false, types 2 and 1 with speek true. The loop takes each
  // clipTask before ordering the next, which keeps message and case paired. Type 4 is outside the
  // range and is refused.
  const std::pair<int, bool> cases[] = {{3, false}, {2, true}, {1, true}};
  for (const auto& [type, speek] : cases) {
    EXPECT_EQ(api("/aigc/narrate/reclip", {{"id", id}, {"type", type}}, token_)["status"], 2);
    auto clip = client->waitFor("clipTask");
    ASSERT_TRUE(clip) << type;
    EXPECT_EQ((*clip)["speek"], speek) << type;
  }
  EXPECT_EQ(api("/aigc/narrate/reclip", {{"id", id}, {"type", 4}}, token_)["status"], 1);
}

TEST_F(NarrationTest, PendingTasksAreCountedAndStartedTogether) {
  auto client = connectPush(token_);
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 1}}, token_)["id"];
  // Takes the clipTask sent by addtask, so the later wait proves that startallclipping sent
  // another. The task still counts as pending after that first message, since no status has been
  // reported for it; SUCCESS then brings the count to 0.
  ASSERT_TRUE(client->waitFor("clipTask"));
  EXPECT_EQ(api("/aigc/narrate/clippingcount", json::Json::object(), token_)["data"]["count"], 1);
  json::Json started = api("/aigc/narrate/startallclipping", json::Json::object(), token_);
  EXPECT_EQ(started["data"]["started"], 1);
  auto clip = client->waitFor("clipTask");
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)["id"], id);
  api("/aigc/narrate/pushtaskstatus", {{"taskid", id}, {"status", "SUCCESS"}, {"path", "/o.mp4"}}, token_);
  EXPECT_EQ(api("/aigc/narrate/clippingcount", json::Json::object(), token_)["data"]["count"], 0);
}

// Delays the script by 600 ms, which leaves time to stop a task while it is still being generated.
// The constructor sets the delay because it runs before SetUp.
class SlowScriptTest : public NarrationTest {
 protected:
  SlowScriptTest() { scriptDelayMs_ = 600; }
};

TEST_F(SlowScriptTest, StoppingWhileTheScriptIsWrittenPreventsTheClipping) {
  auto client = connectPush(token_);
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 1}}, token_)["id"];
  ASSERT_EQ(api("/aigc/narrate/stoptask", {{"id", id}}, token_)["status"], 2);
  EXPECT_TRUE(client->waitFor("cancelTask"));
  // Waits twice the script delay, so a clipTask sent once the script was finished would still be
  // caught.
  EXPECT_FALSE(client->waitFor("clipTask", std::chrono::milliseconds(1200)));
  EXPECT_EQ(api("/aigc/narrate/gettask", {{"id", id}}, token_)["data"]["task"]["status"], "FAIL");
}

TEST_F(NarrationTest, TasksSurviveARestartAndCanBeDeleted) {
  auto client = connectPush(token_);
  int64_t id = api("/aigc/narrate/addtask", {{"videoid", videoid_}, {"target", 1}}, token_)["id"];
  // Once clipTask has arrived the storyboard is written, so the bundle read below will not change
  // by itself before the restart.
  ASSERT_TRUE(client->waitFor("clipTask"));
  client.reset();
  json::Json before = bundle(id);
  restart();
  // Compares the entire answer, segment ids included. It is fetched with the old token_, so the
  // login has to outlast the restart too.
  EXPECT_EQ(bundle(id), before);
  EXPECT_EQ(api("/aigc/narrate/deltask", {{"id", id}}, token_)["status"], 2);
  EXPECT_EQ(bundle(id)["status"], 1);
  EXPECT_EQ(api("/aigc/narrate/deltask", {{"id", id}}, token_)["status"], 1);
}

}  // namespace
}  // namespace mireval::devcloud::test
