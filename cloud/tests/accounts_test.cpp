/*
 * Exercises accounts over the running cloud's HTTP and WebSocket interfaces: login, logout,
 * refused tokens, malformed requests and a restart. The tests read two layers of answer, the
 * `status` in the JSON envelope (2 for success, 1 for a failed request, 99 for a refused token)
 * and, in some cases, the HTTP status itself. Each test that needs a token obtains its own by
 * logging in.
 */
#include "cloud_fixture.hpp"

namespace mireval::cloud::test {
namespace {

using AccountsTest = CloudFixture;

TEST_F(AccountsTest, LoginIssuesAFreshTokenAndTheAccountRecord) {
  // Login expects the MD5 hex digest of the password, not the password.
  json::Json answer = api("/user/login", {{"acc", kAlice.acc}, {"pass", crypto::md5Hex(kAlice.password)}}, "");
  ASSERT_EQ(answer["status"], 2) << answer.dump();
  std::string token = answer["data"]["token"];
  EXPECT_GE(token.size(), 32u);
  EXPECT_EQ(answer["data"]["userInfo"]["acc"], kAlice.acc);
  // A second login must give a different token. The checks below go on using the first one, so a
  // new login must not end the earlier one.
  EXPECT_NE(login(kAlice), token);

  json::Json info = api("/aigc/user/info", {}, token);
  EXPECT_EQ(info["status"], 2);
  EXPECT_EQ(info["data"]["acc"], kAlice.acc);
  EXPECT_EQ(info["data"]["last_ip"], "127.0.0.1");
  EXPECT_EQ(api("/aigc/user/check", {}, token)["status"], 2);
}

TEST_F(AccountsTest, WrongCredentialsAreRefusedWithStatusOne) {
  const std::pair<std::string, std::string> cases[] = {
      {kAlice.acc, crypto::md5Hex("wrong")},
      {kAlice.acc, ""},
      {"nobody", crypto::md5Hex(kAlice.password)},
      {kAlice.acc, kAlice.password},  // the password itself instead of its digest
  };
  for (const auto& [acc, pass] : cases) {
    json::Json answer = api("/user/login", {{"acc", acc}, {"pass", pass}}, "");
    EXPECT_EQ(answer["status"], 1) << acc;
    // An unknown account and a wrong password get the same text, so the answer does not tell which
    // of the two was wrong.
    EXPECT_EQ(answer["msg"], "账号或密码错误");
    EXPECT_FALSE(answer.contains("data"));
  }
}

TEST_F(AccountsTest, MissingUnknownAndLoggedOutTokensAreRefused) {
  std::string token = login(kAlice);
  // Asserted, because the same token serves below as the case of a login that has ended.
  ASSERT_EQ(api("/aigc/user/logout", {{"from", "soft"}}, token)["status"], 2);
  // Without a token the caller never logged in; with a dead one its login ended.
  const std::pair<std::string, std::string> refused[] = {
      {"", "请先登录"}, {"not-a-token", "登录已失效，请重新登录"}, {token, "登录已失效，请重新登录"}};
  for (const auto& [t, text] : refused) {
    for (const char* path : {"/aigc/user/info", "/aigc/user/check", "/aigc/narrate/tasklist", "/aigc/voice/list"}) {
      auto answer = api(path, {}, t);
      EXPECT_EQ(answer["status"], 99) << path << " with '" << t << "'";
      EXPECT_EQ(answer["msg"], text) << path << " with '" << t << "'";
    }
    // This call is refused with HTTP status 401, where the paths above are checked for 99 in the
    // envelope.
    EXPECT_EQ(post("/aigc/voice/gen", {{"segmentid", 1}}, t).status, 401);
    std::string error;
    // The socket carries its token in the query string and must be turned away while connecting.
    EXPECT_FALSE(WsClient::connect(cloud_->port(), "/ws?app=1&token=" + t, &error));
    EXPECT_EQ(error, "401");
  }
}

TEST_F(AccountsTest, EnvelopeAnswersBadRequestsAndUnknownPaths) {
  std::string token = login(kAlice);
  // Valid JSON with text where the id should be a number; the next request is JSON cut off midway.
  // Both must still get a JSON envelope.
  json::Json wrongType = api("/aigc/narrate/gettask", {{"id", "seven"}}, token);
  EXPECT_EQ(wrongType["status"], 1);
  HttpResult notJson = httpPost(cloud_->url() + "/aigc/narrate/gettask", "[1,2", token);
  EXPECT_EQ(notJson.json()["status"], 1);
  HttpResult unknown = post("/aigc/nothing/here", {}, token);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.json()["status"], 1);
}

TEST_F(AccountsTest, AccountsAndLoginsSurviveARestart) {
  std::string token = login(kBob);
  // The token is issued before the restart and used after it, so a login that does not outlast the
  // restart fails here.
  restart();
  EXPECT_EQ(api("/aigc/user/info", {}, token)["data"]["acc"], kBob.acc);
  EXPECT_FALSE(login(kBob).empty());
}

}  // namespace
}  // namespace mireval::cloud::test
