/*
 * Exercises the editing of a narrated task over the HTTP API: adding, changing, sorting and
 * deleting segments, keeping speech files, and generating highlights. SetUp logs in and creates a
 * task with three segments, and the tests work on the ids it stores. Edits are mostly checked by
 * reading the task back through another endpoint, so an answer of success alone does not pass. In
 * these answers status 2 means done and 1 means refused. The last test uses the plain fixture,
 * because it reads option lists and needs no task.
 */
#include "cloud_fixture.hpp"

namespace mireval::cloud::test {
namespace {

class StoryboardTest : public CloudFixture {
 protected:
  // The base SetUp has to run first, because login and api depend on what it prepares. The three
  // segments cover 0-15 of a video declared as 40 long; the third has ost 1 and no narration.
  void SetUp() override {
    CloudFixture::SetUp();
    token_ = login(kAlice);
    json::Json made = api("/dev/narrate",
                          {{"path", makeVideo(4)},
                           {"videoduration", 40},
                           {"clip", false},
                           {"segments",
                            {{{"start", 0}, {"end", 5}, {"narration", "甲"}},
                             {{"start", 5}, {"end", 10}, {"narration", "乙"}},
                             {{"start", 10}, {"end", 15}, {"ost", 1}}}}},
                          token_);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with ids that
    // were not filled in.
    ASSERT_EQ(made["status"], 2) << made.dump();
    taskid_ = made["data"]["taskid"];
    videoid_ = made["data"]["videoid"];
    ids_ = made["data"]["segmentids"].get<std::vector<int64_t>>();
  }

  // The segment ids in the order the client's bundle carries them.
  std::vector<int64_t> bundleOrder() {
    std::vector<int64_t> ids;
    json::Json bundle = api("/aigc/narrate/gettask", {{"id", taskid_}}, token_);
    for (const auto& s : bundle["data"]["segment"]) ids.push_back(s["id"].get<int64_t>());
    return ids;
  }

  // Sends the complete set of fields. Leaving out speechdir sends an empty path, not "unchanged".
  json::Json update(int64_t id, double start, double end, const std::string& narration, int ost,
                    const std::string& speechdir = "") {
    return api(
        "/aigc/narrate/segmentupdate",
        {{"id", id}, {"start", start}, {"end", end}, {"narration", narration}, {"speechdir", speechdir}, {"ost", ost}},
        token_);
  }

  std::string token_;
  int64_t taskid_{0}, videoid_{0};
  std::vector<int64_t> ids_;
};

TEST_F(StoryboardTest, EditsKeepTheOrderAndReachTheBundle) {
  json::Json listed = api("/aigc/narrate/segmentlist", {{"id", taskid_}}, token_);
  ASSERT_EQ(listed["list"].size(), 3u);
  EXPECT_EQ(listed["list"][2]["ost"], 1);

  json::Json added = api("/aigc/narrate/addsegment", {{"id", taskid_}}, token_);
  ASSERT_EQ(added["status"], 2);
  int64_t fresh = added["data"]["id"];
  // A new segment goes to the end, behind the three existing ones.
  EXPECT_EQ(bundleOrder(), (std::vector<int64_t>{ids_[0], ids_[1], ids_[2], fresh}));

  ASSERT_EQ(update(fresh, 20.5, 24, "新的一句", 0)["status"], 2);
  // The new segment moves to the front and the old third to second place. The loop sends each id
  // with its index as sort: fresh 0, ids_[2] 1, ids_[0] 2, ids_[1] 3.
  std::vector<int64_t> shown = {fresh, ids_[2], ids_[0], ids_[1]};
  json::Json order = json::Json::array();
  for (size_t i = 0; i < shown.size(); ++i) order.push_back({{"id", shown[i]}, {"sort", i}});
  EXPECT_EQ(api("/aigc/narrate/sortsegment", {{"taskid", taskid_}, {"segments", order}}, token_)["status"], 2);
  EXPECT_EQ(bundleOrder(), shown);

  EXPECT_EQ(api("/aigc/narrate/segmentdel", {{"id", ids_[2]}}, token_)["status"], 2);
  // Deleting from the middle closes the gap and leaves the rest in their sorted order.
  EXPECT_EQ(bundleOrder(), (std::vector<int64_t>{fresh, ids_[0], ids_[1]}));
  // The new segment is first by now, so this entry must carry the values sent by update above.
  json::Json first = api("/aigc/narrate/gettask", {{"id", taskid_}}, token_)["data"]["segment"][0];
  EXPECT_DOUBLE_EQ(first["start"].get<double>(), 20.5);
  EXPECT_DOUBLE_EQ(first["end"].get<double>(), 24);
  EXPECT_EQ(first["narration"], "新的一句");
  EXPECT_EQ(first["ost"], 0);
}

TEST_F(StoryboardTest, SpeechIsKeptOnlyWhileTheWordsStayTheSame) {
  api("/aigc/narrate/updatevoicepath", {{"taskid", taskid_}, {"segment", {{{"id", ids_[0]}, {"path", "/s/a.mp3"}}}}},
      token_);
  // Moves the end from 5 to 6 but keeps the words, so the recording still fits and its path stays.
  update(ids_[0], 0, 6, "甲", 0, "/s/a.mp3");
  EXPECT_EQ(api("/aigc/narrate/segmentlist", {{"id", taskid_}}, token_)["list"][0]["speechdir"], "/s/a.mp3");
  // The request names the old path again, yet the changed words must clear it: the audio would
  // speak the former text.
  update(ids_[0], 0, 6, "改过的甲", 0, "/s/a.mp3");
  EXPECT_EQ(api("/aigc/narrate/segmentlist", {{"id", taskid_}}, token_)["list"][0]["speechdir"], "");
}

TEST_F(StoryboardTest, InvalidEditsAreRefused) {
  // Each row breaks one rule: an empty span, a reversed span, a negative start, narration of
  // blanks only, and an ost other than 0 or 1. The start must be strictly before the end.
  const struct {
    double start, end;
    const char* narration;
    int ost;
    const char* msg;
  } cases[] = {
      {5, 5, "a", 0, "时间格式不正确，请检查开始与结束时间"},
      {6, 5, "a", 0, "时间格式不正确，请检查开始与结束时间"},
      {-1, 5, "a", 0, "时间格式不正确，请检查开始与结束时间"},
      {0, 5, "  ", 0, "解说内容不能为空"},
      {0, 5, "a", 2, "原声标记错误"},
  };
  for (const auto& c : cases) {
    json::Json answer = update(ids_[0], c.start, c.end, c.narration, c.ost);
    EXPECT_EQ(answer["status"], 1) << c.start << " " << c.narration;
    EXPECT_EQ(answer["msg"], c.msg);
  }
  EXPECT_EQ(update(ids_[0], 0, 5, "", 1)["status"], 2);  // source sound needs no narration

  // One id that is not in the task refuses the whole sort request, although the other id is valid.
  json::Json foreign = json::Json::array({{{"id", ids_[0]}, {"sort", 0}}, {{"id", 999999}, {"sort", 1}}});
  EXPECT_EQ(api("/aigc/narrate/sortsegment", {{"taskid", taskid_}, {"segments", foreign}}, token_)["status"], 1);
  // The second account is logged in properly but does not own the task, so reading, deleting and
  // adding are refused alike.
  std::string bob = login(kBob);
  EXPECT_EQ(api("/aigc/narrate/segmentlist", {{"id", taskid_}}, bob)["status"], 1);
  EXPECT_EQ(api("/aigc/narrate/segmentdel", {{"id", ids_[0]}}, bob)["status"], 1);
  EXPECT_EQ(api("/aigc/narrate/addsegment", {{"id", taskid_}}, bob)["status"], 1);
  // After all the refusals the task still has its three segments in their first order.
  EXPECT_EQ(bundleOrder(), ids_);
}

TEST_F(StoryboardTest, HighlightsAreWrittenOnceAndStored) {
  EXPECT_EQ(api("/aigc/narrate/gethighlightlist", {{"id", videoid_}}, token_)["data"]["list"].size(), 0u);
  json::Json body = {{"id", videoid_}, {"model_id", 3}, {"force", false}};
  json::Json made = api("/aigc/narrate/generatesummary", body, token_);
  ASSERT_EQ(made["status"], 2) << made.dump();
  // The summary is a text that itself contains JSON, so it needs a second parse.
  json::Json summary = json::Json::parse(made["data"]["summary"].get<std::string>());
  for (const char* key : {"highlight", "pain", "romance", "twist"}) {
    ASSERT_EQ(summary[key].size(), 2u) << key;
    for (const auto& item : summary[key]) {
      EXPECT_EQ(item["start"].get<std::string>().size(), 9u);  // MM:SS.mmm
      // The times are zero-padded to a fixed width, so comparing them as text compares them as
      // times: "00:09.500" sorts before "00:40.000", the end of the 40-second video.
      EXPECT_LE(item["end"].get<std::string>(), "00:40.000");
      EXPECT_FALSE(item["picture"].get<std::string>().empty());
    }
  }
  // Without force the second request returns the stored summary. The forced one below gives the
  // same text, so the difference shows only in the number of stored entries: two after three
  // requests.
  EXPECT_EQ(api("/aigc/narrate/generatesummary", body, token_)["data"]["summary"], made["data"]["summary"]);
  body["force"] = true;
  EXPECT_EQ(api("/aigc/narrate/generatesummary", body, token_)["data"]["summary"], made["data"]["summary"]);
  json::Json stored = api("/aigc/narrate/gethighlightlist", {{"id", videoid_}}, token_)["data"]["list"];
  ASSERT_EQ(stored.size(), 2u);  // the forced one was written again
  EXPECT_EQ(stored[0], made["data"]["summary"]);

  // The channel travels as a text holding a JSON list, and it may be left out, as the first
  // request in this test does. The accepted request at the end names two channels at once.
  const std::pair<json::Json, const char*> refused[] = {
      {{{"id", videoid_}, {"model_id", 9}}, "模型不存在"},
      {{{"id", videoid_}, {"model_id", 1}, {"channel", "[3]"}}, "所选通道不可用"},
      {{{"id", videoid_}, {"model_id", 1}, {"channel", "[6]"}}, "所选通道不可用"},
      {{{"id", 424242}, {"model_id", 1}}, "素材不存在"},
  };
  for (const auto& [request, msg] : refused) {
    EXPECT_EQ(api("/aigc/narrate/generatesummary", request, token_)["msg"], msg) << request.dump();
  }
  EXPECT_EQ(
      api("/aigc/narrate/generatesummary", {{"id", videoid_}, {"model_id", 1}, {"channel", "[1,2]"}}, token_)["status"],
      2);
}

using OptionsTest = CloudFixture;

TEST_F(OptionsTest, ModelsChannelsAndSubtitleStyles) {
  std::string token = login(kAlice);
  json::Json models = api("/aigc/models/namelist", {{"from", "soft"}}, token)["list"];
  // A lower bound lets the list grow, while the position of the default model is fixed.
  ASSERT_GE(models.size(), 2u);
  EXPECT_EQ(models[0]["id"], 1);  // the creation dialog's default model
  json::Json channels = api("/aigc/models/channellist", {{"model_id", 1}}, token)["list"];
  ASSERT_EQ(channels.size(), 3u);
  EXPECT_EQ(channels[2]["status"], 1);
  EXPECT_EQ(api("/aigc/models/channellist", {{"model_id", 99}}, token)["status"], 1);

  json::Json styles = api("/aigc/config/subtitle", {{"from", "soft"}}, token)["list"];
  ASSERT_GE(styles.size(), 6u);
  // Compares the whole object, so an added or renamed field fails here too. A null means the style
  // lacks that part: the first has a stroke but no background, the third the reverse.
  EXPECT_EQ(
      styles[0],
      json::Json(
          {{"id", 1}, {"color", "#ffffff"}, {"stroke_color", "#000000"}, {"stroke_width", 2}, {"bg_color", nullptr}}));
  EXPECT_TRUE(styles[2]["stroke_color"].is_null());
  EXPECT_EQ(styles[2]["bg_color"], "#000000");
}

}  // namespace
}  // namespace mireval::cloud::test
