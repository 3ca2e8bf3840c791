/*
 * Drives /dev/narrate, which turns a video path and a ready storyboard into a generated task in
 * one call. The first test follows that task from the reply, through the clipTask push, to
 * /aigc/narrate/gettask, and compares what comes back with what was sent. The second sends bodies
 * that have to be refused.
 */
#include "cloud_fixture.hpp"

namespace mireval::cloud::test {
namespace {

using DevApiTest = CloudFixture;

TEST_F(DevApiTest, NarrateCreatesExactlyTheGivenStoryboardAndOrdersClipping) {
  std::string token = login(kAlice);
  // The client connects before the call because the reply counts the connections reached:
  // delivered is 1 for this one.
  auto client = connectPush(token);
  std::string video = makeVideo(3);
  json::Json made = api("/dev/narrate",
                        {{"path", video},
                         {"remarks", "演示"},
                         {"speek", false},
                         {"target", 3},
                         {"subtitle", {{"position", "top"}, {"fontsize", 48}}},
                         {"segments",
                          {{{"start", 0.5}, {"end", 1.25}, {"narration", "第一句。"}, {"ost", 0}},
                           {{"start", 1.25}, {"end", 3}, {"ost", 1}}}}},
                        token);
  ASSERT_EQ(made["status"], 2) << made.dump();
  int64_t taskid = made["data"]["taskid"];
  EXPECT_EQ(made["data"]["delivered"], 1);
  auto clip = client->waitFor("clipTask");
  ASSERT_TRUE(clip);
  EXPECT_EQ(*clip, json::Json({{"id", taskid}, {"speek", false}}));

  json::Json bundle = api("/aigc/narrate/gettask", {{"id", taskid}}, token)["data"];
  EXPECT_EQ(bundle["task"]["status"], "GENOK");
  EXPECT_EQ(bundle["task"]["target"], 3);
  // Subtitle and voicedeploy are JSON text inside the JSON answer, so each is parsed a second
  // time. The request gave no volume, so 100 is a default filled in by the cloud.
  EXPECT_EQ(json::Json::parse(bundle["task"]["subtitle"].get<std::string>())["fontsize"], 48);
  EXPECT_EQ(json::Json::parse(bundle["task"]["voicedeploy"].get<std::string>())["volume"], 100);
  EXPECT_EQ(bundle["task"]["video"]["path"], video);
  EXPECT_EQ(bundle["task"]["video"]["remarks"], "演示");
  EXPECT_NEAR(bundle["task"]["video"]["duration"].get<double>(), 3.0, 0.2);  // measured by ffprobe
  // The request names no voice either; the cloud picks this one.
  EXPECT_EQ(bundle["voice"]["id"], 111);
  ASSERT_EQ(bundle["segment"].size(), 2u);
  EXPECT_EQ(bundle["segment"][0]["id"], made["data"]["segmentids"][0]);
  EXPECT_DOUBLE_EQ(bundle["segment"][0]["start"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(bundle["segment"][0]["end"].get<double>(), 1.25);
  EXPECT_EQ(bundle["segment"][0]["narration"], "第一句。");
  EXPECT_EQ(bundle["segment"][1]["ost"], 1);
}

TEST_F(DevApiTest, NarrateRefusesBadInput) {
  std::string token = login(kAlice);
  std::string video = makeVideo(1);
  // Valid by itself, so the first two rows are refused for their path and not for their
  // storyboard.
  json::Json segment = {{"start", 0}, {"end", 1}, {"narration", "a"}};
  const json::Json cases[] = {
      {{"segments", json::Json::array({segment})}},  // no path
      {{"path", "/no/such/video.mp4"}, {"segments", json::Json::array({segment})}},
      {{"path", video}},                                                // no storyboard
      {{"path", video}, {"segments", {{{"start", 2}, {"end", 1}}}}},    // ends before it starts
      {{"path", video}, {"segments", {{{"start", "0"}, {"end", 1}}}}},  // wrong type
  };
  for (const auto& body : cases) EXPECT_EQ(api("/dev/narrate", body, token)["status"], 1) << body.dump();
  // This body has no storyboard and would earn status 1 with a token. Getting 99 shows that the
  // login is checked before the body.
  EXPECT_EQ(api("/dev/narrate", cases[2], "")["status"], 99);
}

}  // namespace
}  // namespace mireval::cloud::test
