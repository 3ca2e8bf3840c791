/*
 * Feeds raw page messages to Bridge::handle and watches the ways they can come out: a reply to the
 * callback, an event on the bus, or a window operation passed to the transport. The fixture wires
 * the bridge to real bindings, a real bus and an executor, with a vector standing in for the
 * window transport. Bound functions and subscribers may run off the test thread, so tests wait on
 * a promise or on the executor being idle before they check. The last test covers the nesting
 * check for JSON text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "shell/bridge.hpp"
#include "shell/json_depth.hpp"

namespace mireval::shell {

class BridgeTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse. The bus needs the executor, and the
  // bridge needs everything above it, including the vector its transport callback appends to, so
  // the bridge has to stay last.
  Executor executor;
  events::EventBus bus{executor};
  Bindings bindings;
  std::vector<json::Json> windowOps;
  Bridge bridge{bindings, bus, executor, [this](const json::Json& m) { windowOps.push_back(m); }};

  // Turns the callback reply into a blocking call. The callback refers to a promise on this stack
  // frame and a promise takes only one value, so use it just for messages that get exactly one
  // reply; a dropped message would never fill it.
  json::Json callAndWait(const std::string& message) {
    std::promise<std::string> answer;
    bridge.handle(message, [&](std::string reply) { answer.set_value(std::move(reply)); });
    auto f = answer.get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return json::Json::parse(f.get());
  }
};

TEST_F(BridgeTest, CallsAnswerWithTheirIdAndValueOrError) {
  // A Result that holds a value is sent as "value" with ok true; a failed one is sent as "error"
  // with ok false and the failure's text.
  bindings.bind("Core", "Login", [](std::string acc, std::string pass) -> Result<std::string> {
    if (pass.empty()) return fail(errors::make("密码不能为空"));
    return acc;
  });
  auto ok = callAndWait(R"({"type":"call","id":7,"service":"Core","method":"Login","args":["138","x"]})");
  EXPECT_EQ(ok, json::Json::parse(R"({"type":"result","id":7,"ok":true,"value":"138"})"));
  auto refused = callAndWait(R"({"type":"call","id":8,"service":"Core","method":"Login","args":["138",""]})");
  EXPECT_EQ(refused, json::Json::parse(R"({"type":"result","id":8,"ok":false,"error":"密码不能为空"})"));
  // An unbound method is still answered, so a page waiting on id 9 is not left hanging.
  auto unknown = callAndWait(R"({"type":"call","id":9,"service":"Core","method":"Nope","args":[]})");
  EXPECT_FALSE(unknown["ok"].get<bool>());
}

TEST_F(BridgeTest, PageEmissionsReachBackendSubscribersAndWindowOpsTheTransport) {
  std::promise<json::Json> got;
  // The elements of the data array become the event's arguments: [{"id":1}] arrives as a single
  // argument, {"id":1}. An emission has no reply, which is why an empty callback is enough for
  // handle().
  bus.on("clipTask", [&](const events::Args& args) { got.set_value(std::get<json::Json>(args.at(0))); });
  bridge.handle(R"({"type":"emit","name":"clipTask","data":[{"id":1}]})", {});
  auto f = got.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(f.get(), json::Json::parse(R"({"id":1})"));

  bridge.handle(R"({"type":"window","op":"minimise"})", {});
  bridge.handle("not json", {});
  // Nothing is waited for here, so the test relies on the transport being called before handle()
  // returns. A size of one also shows that the text that is not JSON added nothing.
  ASSERT_EQ(windowOps.size(), 1u);
  EXPECT_EQ(windowOps[0]["op"], "minimise");
  // This compares text, not parsed JSON, so the alphabetical key order is part of what is checked.
  EXPECT_EQ(Bridge::eventMessage("msgEvent", json::Json::array({"hi"})),
            R"({"data":["hi"],"name":"msgEvent","type":"event"})");
}

}  // namespace mireval::shell

namespace mireval::shell {
namespace {

// Gives balanced brackets: a depth of 2 yields [[]].
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Every message an attacker or a broken page might send: none may end the program; the malformed ones are
// dropped without an answer, a call or a window operation, and the bridge goes on serving.
TEST_F(BridgeTest, HostileMessagesAreDroppedOrAnsweredAndNeverEndTheProgram) {
  std::atomic<int> echoes{0}, emitted{0};
  bindings.bind("Test", "Echo", [&](std::string text) {
    ++echoes;
    return text;
  });
  bindings.bind("Test", "Bytes", [] { return std::string{"name-\xff\xfe.mp4"}; });
  bus.on("x", [&](const events::Args&) { ++emitted; });

  // Dropped means no reply at all, Refused a reply with ok false, and Answered a reply with ok
  // true.
  enum class Outcome { Dropped, Refused, Answered };
  struct Case {
    std::string message;
    Outcome outcome;
  };
  const std::string huge(4 * 1024 * 1024, 'a');
  // A wrong type in the message's own fields drops it, while a wrong type inside args, such as 5
  // for a string, is refused with a reply. A service name with a trailing NUL must not match
  // "Test". Missing arguments are accepted: Echo with an empty array is answered, and so is Bytes
  // with no args field.
  const Case cases[] = {
      {R"({"type":5})", Outcome::Dropped},
      {R"({"type":null,"id":1})", Outcome::Dropped},
      {R"({"type":"call","id":1,"service":5,"method":"Echo","args":["a"]})", Outcome::Dropped},
      {R"({"type":"call","id":1,"service":"Test","method":["Echo"],"args":["a"]})", Outcome::Dropped},
      {R"({"type":"call","id":1,"service":"Test","method":"Echo","args":{"0":"a"}})", Outcome::Dropped},
      {R"({"type":"call","id":1,"service":"Test","method":"Echo","args":"a"})", Outcome::Dropped},
      {R"({"type":"call","id":{"x":[1]},"service":"Test","method":"Echo","args":["a"]})", Outcome::Dropped},
      {R"({"type":"emit","name":7,"data":[]})", Outcome::Dropped},
      {R"({"type":"emit","name":{"x":1}})", Outcome::Dropped},
      {R"({"type":"window","op":1})", Outcome::Dropped},
      {R"({"type":"window","op":"setSize","args":"1024"})", Outcome::Dropped},
      {R"([{"type":"call"}])", Outcome::Dropped},
      {R"("call")", Outcome::Dropped},
      {"null", Outcome::Dropped},
      {"", Outcome::Dropped},
      {"{\"type\":\"call\",\"id\":1,\"service\":\"Test\",\"method\":\"Echo\",\"args\":[\"\xff\"]}", Outcome::Dropped},
      {R"({"type":"call","id":1,"service":"Test","method":"Echo","args":[)" + nested(100000) + "]}", Outcome::Dropped},
      {R"({"type":"emit","name":"x","data":)" + nested(100000) + "}", Outcome::Dropped},
      {R"({"type":"call","id":1,"service":"Test","method":"Echo","args":[5]})", Outcome::Refused},
      {R"({"type":"call","id":"a\u0000b","service":"Test\u0000","method":"Echo","args":[]})", Outcome::Refused},
      {R"({"type":"call","id":1,"service":"Test","method":"Echo","args":[")" + huge + R"("]})", Outcome::Answered},
      {R"({"type":"call","id":1,"service":"Test","method":"Bytes"})", Outcome::Answered},
      {R"({"type":"call","id":1.5e300,"service":"Test","method":"Echo","args":[]})", Outcome::Answered},
  };
  for (const auto& c : cases) {
    std::atomic<int> replies{0};
    std::string reply;
    bridge.handle(c.message, [&](std::string r) {
      reply = std::move(r);
      ++replies;
    });
    // Waiting for the executor makes a count of zero mean "never answered" rather than "not yet",
    // and keeps the locals captured by the callback alive until queued work is done.
    executor.waitIdle();
    // Cuts the message short so that a failure does not print four megabytes.
    const std::string shown = c.message.substr(0, 80);
    if (c.outcome == Outcome::Dropped) {
      EXPECT_EQ(replies.load(), 0) << shown;
      continue;
    }
    ASSERT_EQ(replies.load(), 1) << shown;
    auto answer = json::Json::parse(reply);  // always valid UTF-8 JSON, whatever the value held
    EXPECT_EQ(answer["ok"].get<bool>(), c.outcome == Outcome::Answered) << shown << " " << reply.substr(0, 200);
  }
  EXPECT_EQ(emitted.load(), 0);
  EXPECT_TRUE(windowOps.empty());
  EXPECT_EQ(echoes.load(), 2);  // the huge text and the call without arguments
  EXPECT_EQ(callAndWait(R"({"type":"call","id":2,"service":"Test","method":"Echo","args":["ok"]})")["value"], "ok");
}

TEST(JsonDepthTest, CountsOnlyBracketsOutsideStrings) {
  // The object, the array in it and the inner object make three levels, so a limit of 3 passes and
  // 2 fails.
  EXPECT_TRUE(nestingWithin(R"({"a":[1,{"b":2}]})", 3));
  EXPECT_FALSE(nestingWithin(R"({"a":[1,{"b":2}]})", 2));
  // The escaped quote does not end the string, so the brackets on both sides of it are text and
  // only the outer brace counts.
  EXPECT_TRUE(nestingWithin(R"({"a":"[[[[\"[[[["})", 1));
  // Closing brackets with nothing open must not upset the count: the one opening brace after them
  // is still level 1.
  EXPECT_TRUE(nestingWithin("]]]]{", 1));
}

}  // namespace
}  // namespace mireval::shell
