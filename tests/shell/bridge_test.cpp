#include <gtest/gtest.h>

#include <future>

#include "shell/bridge.hpp"

namespace mireval::shell {

class BridgeTest : public ::testing::Test {
 protected:
  Executor executor;
  events::EventBus bus{executor};
  Bindings bindings;
  std::vector<json::Json> windowOps;
  Bridge bridge{bindings, bus, executor, [this](const json::Json& m) { windowOps.push_back(m); }};

  json::Json callAndWait(const std::string& message) {
    std::promise<std::string> answer;
    bridge.handle(message, [&](std::string reply) { answer.set_value(std::move(reply)); });
    auto f = answer.get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return json::Json::parse(f.get());
  }
};

TEST_F(BridgeTest, CallsAnswerWithTheirIdAndValueOrError) {
  bindings.bind("Core", "Login", [](std::string acc, std::string pass) -> Result<std::string> {
    if (pass.empty()) return fail(errors::make("密码不能为空"));
    return acc;
  });
  auto ok = callAndWait(R"({"type":"call","id":7,"service":"Core","method":"Login","args":["138","x"]})");
  EXPECT_EQ(ok, json::Json::parse(R"({"type":"result","id":7,"ok":true,"value":"138"})"));
  auto refused = callAndWait(R"({"type":"call","id":8,"service":"Core","method":"Login","args":["138",""]})");
  EXPECT_EQ(refused, json::Json::parse(R"({"type":"result","id":8,"ok":false,"error":"密码不能为空"})"));
  auto unknown = callAndWait(R"({"type":"call","id":9,"service":"Core","method":"Nope","args":[]})");
  EXPECT_FALSE(unknown["ok"].get<bool>());
}

TEST_F(BridgeTest, PageEmissionsReachBackendSubscribersAndWindowOpsTheTransport) {
  std::promise<json::Json> got;
  bus.on("clipTask", [&](const events::Args& args) { got.set_value(std::get<json::Json>(args.at(0))); });
  bridge.handle(R"({"type":"emit","name":"clipTask","data":[{"id":1}]})", {});
  auto f = got.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(f.get(), json::Json::parse(R"({"id":1})"));

  bridge.handle(R"({"type":"window","op":"minimise"})", {});
  bridge.handle("not json", {});
  ASSERT_EQ(windowOps.size(), 1u);
  EXPECT_EQ(windowOps[0]["op"], "minimise");
  EXPECT_EQ(Bridge::eventMessage("msgEvent", json::Json::array({"hi"})),
            R"({"data":["hi"],"name":"msgEvent","type":"event"})");
}

}  // namespace mireval::shell
