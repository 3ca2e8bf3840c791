/*
 * Checks what the cloud publishes to its clients: help lists, articles, agreements, the current
 * version and notices. The tests post JSON through the fixture's api() and judge the envelope,
 * where status 2 is expected for success and 1 for a refusal. Help content, agreements and the
 * version are read with an empty token, while the /dev/ calls that publish something carry a login
 * token. The notice tests also hold a push connection, so they follow a message from the
 * publishing call to the event a client receives.
 */
#include "cloud_fixture.hpp"

namespace mireval::cloud::test {
namespace {

using ContentTest = CloudFixture;

TEST_F(ContentTest, HelpListsArePagedAndPublic) {
  const struct {
    int type, page, size;
    size_t shown;
  } cases[] = {
      {1, 1, 4, 4}, {1, 2, 4, 2}, {1, 3, 4, 0},  // six FAQ entries; a page past the end is empty
      {2, 1, 9, 2}, {2, 1, 0, 2},                // two articles; size 0 means the default
  };
  // With six entries and size 4, page 1 shows 4, page 2 the remaining 2, and page 3 would start at
  // the ninth, so it is empty but still succeeds. The total counts the whole list, whichever page
  // is asked for.
  for (const auto& c : cases) {
    json::Json answer = api("/news/list", {{"type", c.type}, {"page", c.page}, {"size", c.size}}, "");
    ASSERT_EQ(answer["status"], 2) << c.type;
    EXPECT_EQ(answer["list"].size(), c.shown) << c.type << "/" << c.page;
    EXPECT_EQ(answer["total"], c.type == 1 ? 6 : 2);
  }
  EXPECT_EQ(api("/news/list", {{"type", 3}}, "")["status"], 1);
  json::Json faq = api("/news/list", {{"type", 1}, {"page", 1}, {"size", 10}}, "")["list"];
  for (const auto& item : faq) EXPECT_TRUE(item.contains("url") && item.contains("content") && item.contains("title"));
}

TEST_F(ContentTest, ArticlesCarryTheirCoverVideoAndHtml) {
  json::Json articles = api("/news/list", {{"type", 2}, {"page", 1}, {"size", 9}}, "")["list"];
  ASSERT_EQ(articles.size(), 2u);
  HttpResult cover = httpGet(articles[0]["image"]);
  EXPECT_EQ(cover.status, 200);
  EXPECT_EQ(cover.contentType, "image/png");
  // A PNG file starts with a non-text byte, so its letters are read from offset 1.
  EXPECT_EQ(cover.body.substr(1, 3), "PNG");

  json::Json plain = api("/news/detail", {{"id", articles[0]["id"]}}, "")["data"];
  EXPECT_EQ(plain["videourl"], "");
  EXPECT_NE(plain["content"].get<std::string>().find("<h3>"), std::string::npos);
  json::Json withVideo = api("/news/detail", {{"id", articles[1]["id"]}}, "")["data"];
  std::string videourl = withVideo["videourl"];
  EXPECT_TRUE(videourl.starts_with(cloud_->url())) << videourl;
  HttpResult video = httpGet(videourl);
  EXPECT_EQ(video.status, 200);
  // An MP4 opens with a four-byte box size, which puts the box type at offset 4.
  EXPECT_EQ(video.body.substr(4, 4), "ftyp");
  EXPECT_EQ(api("/news/detail", {{"id", 999}}, "")["status"], 1);
}

TEST_F(ContentTest, AgreementsComeAsHtmlAndAsPlainLines) {
  json::Json user = api("/protocol/bytype", {{"type", 1}}, "")["data"];
  EXPECT_NE(user["content"].get<std::string>().find("<h2>用户协议</h2>"), std::string::npos);
  json::Json privacy = api("/protocol/bytype", {{"type", 2}}, "")["data"];
  EXPECT_EQ(privacy["content"].get<std::string>().find('<'), std::string::npos);
  EXPECT_EQ(api("/protocol/bytype", {{"type", 7}}, "")["status"], 1);
}

TEST_F(ContentTest, VersionIsTheClientsUntilANewerOneIsPublished) {
  json::Json current = api("/aigc/config/version", {{"from", "soft"}}, "")["data"];
  EXPECT_EQ(current["version"], "2.2.2");
  EXPECT_EQ(current["update_files"], "[]");
  std::string token = login(kAlice);
  std::string files = R"([{"name":"mireval.exe","url":"http://127.0.0.1/x"}])";
  // 2.2.10 is newer than 2.2.2 by number but smaller as text, so a plain string comparison would
  // keep the old version and fail here.
  EXPECT_EQ(api("/dev/version", {{"version", "2.2.10"}, {"description", "修复问题"}, {"update_files", files}},
                token)["status"],
            2);
  // A refused version must change nothing: the read below still finds 2.2.10, not 2.3.
  EXPECT_EQ(api("/dev/version", {{"version", "2.3"}, {"update_files", "not json"}}, token)["status"], 1);
  json::Json newer = api("/aigc/config/version", {{"from", "soft"}}, "")["data"];
  EXPECT_EQ(newer["version"], "2.2.10");
  EXPECT_EQ(newer["description"], "修复问题");
  EXPECT_EQ(newer["update_files"], files);
}

TEST_F(ContentTest, MarqueeNoticesReachTheAccountRecord) {
  std::string token = login(kAlice);
  EXPECT_FALSE(api("/aigc/user/info", {}, token)["data"]["notice"].get<std::string>().empty());
  auto client = connectPush(token);
  api("/dev/notice", {{"kind", "marquee"}, {"content", "今晚十点维护"}}, token);
  auto changed = client->waitFor("changeUserInfo");
  ASSERT_TRUE(changed);
  EXPECT_EQ((*changed)["notice"], "今晚十点维护");
  EXPECT_EQ(api("/aigc/user/info", {}, token)["data"]["notice"], "今晚十点维护");
  EXPECT_EQ(api("/dev/notice", {{"kind", "popup"}, {"content", "x"}}, token)["status"], 1);
}

TEST_F(ContentTest, AlertsArePushedOncePerAccount) {
  std::string alice = login(kAlice);
  std::string bob = login(kBob);
  auto aliceClient = connectPush(alice);
  api("/dev/notice", {{"kind", "alert"}, {"content", "系统将于今晚升级"}}, alice);
  EXPECT_EQ(aliceClient->waitFor("alertEvent"), json::Json("系统将于今晚升级"));

  // Bob is logged in but has no push connection while Alice's alert goes out.
  auto bobClient = connectPush(bob);  // offline when it was published: receives it on connecting
  EXPECT_EQ(bobClient->waitFor("alertEvent"), json::Json("系统将于今晚升级"));
  // Delivery is remembered for the account, not the connection, so a second connection stays
  // silent.
  auto bobAgain = connectPush(bob);
  EXPECT_FALSE(bobAgain->waitFor("alertEvent", std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace mireval::cloud::test
