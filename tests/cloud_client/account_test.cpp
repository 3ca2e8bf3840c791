/*
 * Drives Account against a local HTTP server and a local WebSocket server, and checks the JSON
 * handed to the page as well as the state left behind. A login touches four things: the saved
 * token, the shared key, the user record in memory and the push connection. They move together on
 * success and stay as they were when the answer holds no usable record. The tests also separate
 * refusals by the cloud, which raise the login event, from failed exchanges, which do not.
 */
#include <gtest/gtest.h>

#include "base/crypto.hpp"
#include "cloud_client/account.hpp"
#include "cloud_fixture.hpp"
#include "config/token.hpp"

namespace mireval::cloud_client::test {
namespace {

using namespace std::chrono_literals;

// Same as kUserForPage below except for the "extra" member, which the decoded record does not know
// and therefore does not pass on.
constexpr const char* kUser =
    R"({"id":9,"acc":"13800000000","status":1,"name":"小王","phone":"138","card":"c","live":1,"last":1700000000,)"
    R"("last_ip":"1.2.3.4","groupID":"g","modelname":"m","modelid":3,"notice":"公告","extra":"dropped"})";
constexpr const char* kUserForPage =
    R"({"id":9,"acc":"13800000000","status":1,"name":"小王","phone":"138","card":"c","live":1,"last":1700000000,)"
    R"("last_ip":"1.2.3.4","groupID":"g","modelname":"m","modelid":3,"notice":"公告"})";

class AccountTest : public CloudFixture {
 protected:
  std::string loginAnswer(const std::string& data) { return R"({"status":2,"msg":"登录成功","data":)" + data + "}"; }

  WsTestServer push;
  // Built after push, whose address it needs, and before account, which is given the socket. The
  // long heartbeat interval keeps heartbeats out of these short tests, while the reconnect delay
  // is short enough to wait for.
  Socket socket{push.url(), bus, {.heartbeatInterval = 10s, .reconnectDelay = 300ms, .handshakeTimeout = 2s}};
  Account account{api, socket};
};

TEST_F(AccountTest, LoginSendsTheMd5OfThePasswordAndAlwaysThePassKey) {
  server.answerWith(jsonAnswer(200, R"({"status":3,"msg":"密码错误"})"));
  EXPECT_EQ(json::OrderedJson(account.Login("13800000000", "")).dump(), R"({"status":3,"msg":"密码错误"})");
  EXPECT_EQ(json::OrderedJson(account.Login("a\"b", "p@ss")).dump(), R"({"status":3,"msg":"密码错误"})");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/user/login");
  // An empty password is sent as an empty string, not as the MD5 of one, and the member stays in
  // the body.
  EXPECT_EQ(seen[0].body, R"({"acc":"13800000000","pass":""})");
  EXPECT_EQ(seen[1].body, R"({"acc":"a\"b","pass":")" + crypto::md5Hex("p@ss") + R"("})");
  EXPECT_EQ(config::GetUserToken(), "");
  EXPECT_EQ(account.current(), nullptr);
}

TEST_F(AccountTest, ASuccessfulLoginMovesTokenRecordAndPushChannelToTheNewLogin) {
  // Puts the old token in all three places that hold one, so the checks below can tell that each
  // was replaced.
  ASSERT_TRUE(config::SetUserToken("old-token"));
  shared.setApikey("old-token");
  socket.StartConnect("old-token");
  ASSERT_TRUE(eventually([&] { return push.open() == 1; }));

  server.answerWith(jsonAnswer(200, loginAnswer(R"({"token":"new-token","userInfo":)" + std::string{kUser} + "}")));
  auto answer = json::OrderedJson(account.Login("13800000000", "secret"));
  EXPECT_EQ(answer["status"], 2);
  // The login request itself still carries the old token; the new one takes over only after the
  // answer.
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "old-token");

  EXPECT_EQ(config::GetUserToken(), "new-token");
  EXPECT_EQ(shared.Apikey(), "new-token");
  ASSERT_NE(account.current(), nullptr);
  EXPECT_EQ(account.current()->acc, "13800000000");
  EXPECT_TRUE(socket.IsConnected());
  // Two connections accepted but one open means the old channel was closed and replaced, not kept
  // beside the new one.
  ASSERT_TRUE(eventually([&] { return push.accepted() == 2 && push.open() == 1; }));
  EXPECT_EQ(push.targets().at(1), "/ws?app=1&token=new-token");
}

// A login that will not survive a restart must not be reported as a plain success.
TEST_F(AccountTest, ALoginWhoseTokenCannotBeSavedReportsTheFailure) {
  // A regular file in place of the folder makes saving fail whatever the user's rights are, which
  // removing permissions would not achieve for root.
  mireval::test::writeFile(home.path() / ".cache", "a file where the cache folder should be");
  server.answerWith(jsonAnswer(200, loginAnswer(R"({"token":"new-token","userInfo":)" + std::string{kUser} + "}")));
  auto answer = json::OrderedJson(account.Login("13800000000", "secret"));
  // The cloud answered with status 2, but the page gets the local failure status 1 because the
  // token was not stored.
  EXPECT_EQ(answer["status"], 1);
  EXPECT_TRUE(answer["msg"].get<std::string>().starts_with("保存登录信息失败: ")) << answer.dump();
  EXPECT_EQ(config::GetUserToken(), "");
}

TEST_F(AccountTest, ALoginAnswerWithoutAUsableRecordChangesNothing) {
  ASSERT_TRUE(config::SetUserToken("old-token"));
  socket.StartConnect("old-token");
  // In turn: data that is no object, a record without a token, a token of the wrong type, and
  // null. The answer after the loop has no data member at all; each reports success with status 2
  // and must still be refused.
  for (const char* data : {R"("oops")", R"({"userInfo":{"id":1}})", R"({"token":5})", "null"}) {
    server.answerWith(jsonAnswer(200, loginAnswer(data)));
    EXPECT_EQ(json::OrderedJson(account.Login("u", "p")).dump(), R"({"msg":"解析登录结果失败","status":1})") << data;
  }
  server.answerWith(jsonAnswer(200, R"({"status":2,"msg":"ok"})"));
  EXPECT_EQ(json::OrderedJson(account.Login("u", "p")).dump(), R"({"msg":"解析登录结果失败","status":1})");
  EXPECT_EQ(config::GetUserToken(), "old-token");
  // Empty because this test did not set the shared key, so the failed logins did not fill it
  // either.
  EXPECT_EQ(shared.Apikey(), "");
  EXPECT_EQ(account.current(), nullptr);
  // Still the first connection: a refused answer must not restart the push channel.
  EXPECT_EQ(push.accepted(), 1u);
  EXPECT_TRUE(socket.IsConnected());
}

TEST_F(AccountTest, LoginReportsAFailedExchangeAsALocalFailure) {
  server.answerWith(jsonAnswer(401, ""));
  EXPECT_EQ(json::OrderedJson(account.Login("u", "p")).dump(), R"({"msg":"访问失败 401","status":1})");
  // A 401 from HTTP is only a failed exchange; the event belongs to status 99 inside an answer.
  EXPECT_EQ(loginEmits(), 0u);
}

TEST_F(AccountTest, GetUserInfoReturnsAndKeepsTheRecord) {
  server.answerWith(jsonAnswer(200, R"({"status":2,"msg":"","data":)" + std::string{kUser} + "}"));
  auto info = account.GetUserInfo();
  EXPECT_EQ(json::OrderedJson(info).dump(), R"({"msg":"","status":2,"data":)" + std::string{kUserForPage} + "}");
  EXPECT_EQ(server.requests().at(0).target, "/aigc/user/info");
  EXPECT_EQ(server.requests().at(0).body, "");
  ASSERT_NE(account.current(), nullptr);
  EXPECT_EQ(account.current()->notice, "公告");

  server.answerWith(jsonAnswer(200, R"({"status":99,"msg":"请重新登录"})"));
  // The page sees the local status 1 with the cloud's message, while the 99 is turned into the
  // login event.
  EXPECT_EQ(json::OrderedJson(account.GetUserInfo()).dump(), R"({"msg":"请重新登录","status":1})");
  EXPECT_EQ(loginEmits(), 1u);
  EXPECT_EQ(account.current()->id, 9);  // a refusal keeps the record of this run
}

TEST_F(AccountTest, GetUserInfoHidesTheTransportError) {
  // A separate chain from API to Account points at a port without a listener, so the fixture's
  // server plays no part. The page gets a fixed message instead of the connection error.
  API unreachable{"http://127.0.0.1:" + std::to_string(unusedPort()), ""};
  HttpApi down{unreachable, bus};
  Account offline{down, socket};
  EXPECT_EQ(json::OrderedJson(offline.GetUserInfo()).dump(), R"({"msg":"解析用户信息失败","status":1})");
}

TEST_F(AccountTest, CheckLoginPassesTheEnvelopeAndSignalsRefusalOnce) {
  server.answerWith(jsonAnswer(200, R"({"status":99,"msg":"未登录"})"));
  // Unlike GetUserInfo, CheckLogin hands on the cloud's status 99 unchanged and raises the event
  // as well.
  EXPECT_EQ(json::OrderedJson(account.CheckLogin()).dump(), R"({"status":99,"msg":"未登录"})");
  EXPECT_EQ(loginEmits(), 1u);
  EXPECT_EQ(server.requests().at(0).target, "/aigc/user/check");
}

}  // namespace
}  // namespace mireval::cloud_client::test
