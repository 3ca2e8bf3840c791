/*
 * Checks what an account's open push connections receive: answers to pings, pushes sent to the
 * account, and news of a login or a stopped task. Each test logs in, opens connections with the
 * token and only then triggers the event, so that a connection is there to receive it.
 */
#include "cloud_fixture.hpp"

namespace mireval::cloud::test {
namespace {

using PushTest = CloudFixture;

TEST_F(PushTest, AnswersTheHeartbeatWithPong) {
  auto client = connectPush(login(kAlice));
  ASSERT_TRUE(client);
  client->send(R"({"type": "ping"})");
  auto pong = client->next();
  ASSERT_TRUE(pong);
  EXPECT_EQ(json::Json::parse(*pong)["type"], "pong");
  client->send("not json");  // ignored; the connection stays
  client->send(R"({"type": "ping"})");
  EXPECT_TRUE(client->waitFor("pong"));
}

TEST_F(PushTest, PushesReachOnlyTheAccountConcerned) {
  std::string alice = login(kAlice);
  std::string bob = login(kBob);
  auto aliceFirst = connectPush(alice);
  auto aliceSecond = connectPush(alice);
  auto bobClient = connectPush(bob);
  json::Json answer = api("/dev/push", {{"type", "alertEvent"}, {"data", "系统维护通知"}}, alice);
  // Counts connections, not accounts: the sender has two open, and the other account's one is not
  // included.
  EXPECT_EQ(answer["data"]["delivered"], 2);
  for (auto* client : {aliceFirst.get(), aliceSecond.get()}) {
    auto data = client->waitFor("alertEvent");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, "系统维护通知");
  }
  // Silence can only be shown by waiting a while; by now both of the sender's connections have
  // their message.
  EXPECT_FALSE(bobClient->next(std::chrono::milliseconds(300)));
}

TEST_F(PushTest, ALoginAnnouncesTheAccountToItsOpenConnections) {
  auto client = connectPush(login(kAlice));
  // Done only for its effect on the connection already open; the new token is not needed.
  login(kAlice);
  auto info = client->waitFor("changeUserInfo");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["acc"], kAlice.acc);
}

TEST_F(PushTest, StopTaskSendsCancelTask) {
  std::string token = login(kAlice);
  auto client = connectPush(token);
  json::Json made = api("/dev/narrate",
                        {{"path", makeVideo(2)},
                         {"videoduration", 2.0},
                         {"clip", false},
                         {"segments", {{{"start", 0}, {"end", 2}, {"narration", "一句话。"}}}}},
                        token);
  int64_t taskid = made["data"]["taskid"];
  EXPECT_EQ(api("/aigc/narrate/stoptask", {{"id", taskid}}, token)["status"], 2);
  auto cancel = client->waitFor("cancelTask");
  ASSERT_TRUE(cancel);
  // Compared as a whole, so the message must carry the task's id and nothing else.
  EXPECT_EQ(*cancel, json::Json({{"id", taskid}}));
}

}  // namespace
}  // namespace mireval::cloud::test
