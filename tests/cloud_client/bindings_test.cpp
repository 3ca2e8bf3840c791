/*
 * Calls operations by service and method name with JSON argument arrays, as the page does, and
 * checks both the JSON that comes back and the request that reached the server. The fixture
 * registers the HTTP facade and the account on one table of bindings, on top of the server, event
 * bus and home folder it inherits. Failures take two forms: POST succeeds as a call and returns a
 * failure record, while GetNarrateTask and UpdateNarrateTaskStatus fail the call itself.
 */
#include <gtest/gtest.h>

#include "cloud_client/cloud_bindings.hpp"
#include "cloud_fixture.hpp"

namespace mireval::cloud_client::test {
namespace {

using namespace std::chrono_literals;

class CloudBindingsTest : public CloudFixture {
 protected:
  CloudBindingsTest() {
    bindHttpApi(bindings, api);
    bindAccount(bindings, account);
  }

  Result<json::OrderedJson> call(const char* service, const char* method, json::Json args) {
    return bindings.call(service, method, args);
  }

  // Members are built from top to bottom and destroyed in reverse. The socket needs the push
  // server's address and the account needs the socket, so this order has to stay.
  WsTestServer push;
  // Ten-second heartbeat and reconnect delays are far longer than a test should run, which keeps
  // timed traffic out of the checks.
  Socket socket{push.url(), bus, {.heartbeatInterval = 10s, .reconnectDelay = 10s, .handshakeTimeout = 2s}};
  Account account{api, socket};
  Bindings bindings;
};

TEST_F(CloudBindingsTest, RegistersEveryOperation) {
  std::vector<std::string> expected{"Core.CheckLogin",
                                    "Core.GetUserInfo",
                                    "Core.Login",
                                    "HttpApi.GET",
                                    "HttpApi.GenWithMeta",
                                    "HttpApi.GetCfUrl",
                                    "HttpApi.GetNarrateTask",
                                    "HttpApi.POST",
                                    "HttpApi.PUT",
                                    "HttpApi.ParseVideo",
                                    "HttpApi.RequestUploadToken",
                                    "HttpApi.Start",
                                    "HttpApi.UpdateNarrateTaskStatus",
                                    "HttpApi.UpdateVideoMaterial",
                                    "HttpApi.UpdateVoicePath",
                                    "HttpApi.XTPOST",
                                    "HttpApi.XTPOSTRaw"};
  // The sort compares bytes, so capitals come before small letters ("GET" before "GenWithMeta");
  // names() has to report the same order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(bindings.names(), expected);
  EXPECT_TRUE(call("HttpApi", "Start", json::Json::array({nullptr})));
}

TEST_F(CloudBindingsTest, PagePostSendsItsValueWithSortedKeysAndNullAsNoBody) {
  server.answerWith(jsonAnswer(200, R"({"status":2,"msg":"ok","list":[{"z":1,"a":2}],"total":1})"));
  auto answer = call("HttpApi", "POST", {"/aigc/narrate/list", {{"size", 10}, {"page", 1}}});
  ASSERT_TRUE(answer);
  // The envelope writes its members in its own order, so total moves ahead of list, while the list
  // item keeps "z" before "a" as the server sent it.
  EXPECT_EQ(answer->dump(), R"({"status":2,"msg":"ok","total":1,"list":[{"z":1,"a":2}]})");
  ASSERT_TRUE(call("HttpApi", "POST", {"/aigc/user/check", nullptr}));
  auto seen = server.requests();
  EXPECT_EQ(seen[0].body, R"({"page":1,"size":10})");
  EXPECT_EQ(seen[1].body, "");

  server.answerWith(jsonAnswer(500, ""));
  auto failed = call("HttpApi", "POST", {"/x"});
  ASSERT_TRUE(failed);  // the page's call succeeds with the local failure record
  EXPECT_EQ(failed->dump(), R"({"msg":"访问失败 500","status":1})");
}

TEST_F(CloudBindingsTest, BackendShapedOperationsWorkFromThePage) {
  server.answerWith({200, "AUDIO", {}});
  auto raw = call("HttpApi", "XTPOSTRaw", {"/aigc/voice/gen", {{"id", 1}}});
  ASSERT_TRUE(raw);
  // Raw bytes cannot travel as JSON text, so the page receives base64: the five bytes of "AUDIO"
  // become eight characters, one of them padding.
  EXPECT_EQ(*raw, "QVVESU8=");
  // The page's arguments begin with the id; the context that the C++ method takes first is not
  // among them.
  auto voice = call("HttpApi", "GenWithMeta", {nullptr, 4, "clone"});
  ASSERT_TRUE(voice);
  EXPECT_EQ((*voice)["SegmentID"], 4);
  EXPECT_EQ(server.requests().back().body, R"({"id":null,"segmentid":4,"clone_name":"clone","emo_text":null})");

  server.answerWith(jsonAnswer(200, R"({"status":2,"msg":""})"));
  ASSERT_TRUE(call("HttpApi", "UpdateNarrateTaskStatus", {7, "FAIL", "出错了", nullptr}));
  EXPECT_EQ(server.requests().back().body, R"({"taskid":7,"status":"FAIL","message":"出错了","path":null})");
  EXPECT_FALSE(call("HttpApi", "UpdateNarrateTaskStatus", {7, "FAIL", 5}));
  // A status outside the contract's list never reaches the cloud.
  const auto sent = server.requests().size();
  auto unknown = call("HttpApi", "UpdateNarrateTaskStatus", {7, "DONE", nullptr, nullptr});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "未知的任务状态: DONE");
  EXPECT_EQ(server.requests().size(), sent);

  server.answerWith(jsonAnswer(200, R"({"status":3,"msg":"无此任务"})"));
  auto task = call("HttpApi", "GetNarrateTask", {12});
  // Unlike POST, this operation turns an envelope with status 3 into a failed call whose error is
  // the envelope's msg.
  ASSERT_FALSE(task);
  EXPECT_EQ(task.error().message(), "无此任务");
}

TEST_F(CloudBindingsTest, CoreLoginFromThePage) {
  server.answerWith(jsonAnswer(200, R"({"status":2,"msg":"ok","data":{"token":"tk","userInfo":{"id":1}}})"));
  auto login = call("Core", "Login", {"13800000000", "pw"});
  ASSERT_TRUE(login);
  EXPECT_EQ((*login)["status"], 2);
  // There is no wait before this check, so the push channel has to be connected by the time Login
  // returns.
  EXPECT_TRUE(socket.IsConnected());
  auto check = call("Core", "CheckLogin", json::Json::array());
  ASSERT_TRUE(check);
  // The token came from the login answer's data, so finding it on the next request shows that
  // Login stored it where later calls read it.
  EXPECT_EQ(server.requests().back().header("Authorization"), "tk");
}

}  // namespace
}  // namespace mireval::cloud_client::test
