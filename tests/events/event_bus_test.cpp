/*
 * Checks how an event spreads: emit() runs the backend handlers as executor tasks and passes the
 * event to the page as JSON arguments, while emitFromPage() reaches the handlers only. The last
 * test drives the Events wrappers, which turn typed calls into named records on the same bus. A
 * recording context plays the page.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "events/events.hpp"
#include "shell/recording_context.hpp"
#include "support/latch.hpp"

namespace mireval::events {

TEST(EventBusTest, BackendHandlersRunOnTheirOwnTasksThenThePageGetsTheEvent) {
  Executor ex;
  EventBus bus{ex};
  auto shell = std::make_shared<shell::RecordingContext>();
  bus.setPage(shell);

  // Two handlers that each wait for the other prove they run side by side, not on the emitter's thread.
  test::Latch both{2};
  // Atomic because the two handlers increment it from different threads.
  std::atomic<int> seen{0};
  auto caller = std::this_thread::get_id();
  for (int i = 0; i < 2; ++i) {
    bus.on("clipTask", [&](const Args& args) {
      EXPECT_NE(std::this_thread::get_id(), caller);
      ASSERT_EQ(args.size(), 1u);
      EXPECT_EQ(std::get<RawJson>(args[0]).text, R"({"id":5,"speek":false})");
      both.count_down();
      both.wait();
      ++seen;
    });
  }
  bus.emit("clipTask", {RawJson{R"({"id":5,"speek":false})"}});
  // The handlers capture locals by reference and run on other threads, so they must be finished
  // before the results are read.
  ex.waitIdle();
  EXPECT_EQ(seen, 2);

  auto page = shell->events("clipTask");
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].args, json::Json::parse(R"([{"id":5,"speek":false}])"));
}

TEST(EventBusTest, PageDeliveriesBeforeTheShellIsSetAreDroppedAndPageEmitsStayInTheBackend) {
  Executor ex;
  EventBus bus{ex};
  std::atomic<int> handled{0};
  bus.on("cancelTask", [&](const Args&) { ++handled; });
  bus.emit("cancelTask", {json::Json(1)});
  auto shell = std::make_shared<shell::RecordingContext>();
  bus.setPage(shell);
  bus.emitFromPage("cancelTask", {json::Json(2)});
  ex.waitIdle();
  // The first emit had no page to go to but still reached the handler; the page's own emit makes
  // it 2.
  EXPECT_EQ(handled, 2);
  EXPECT_TRUE(shell->events().empty());
}

TEST(EventsTest, TypedEmittersCarryTheirRecords) {
  Executor ex;
  EventBus bus{ex};
  auto shell = std::make_shared<shell::RecordingContext>();
  bus.setPage(shell);
  Events events{bus};
  events.MsgEvent("合成语音中");
  // The id is 2^53 + 1, the first whole number a double cannot hold; rounded to 9007199254740992
  // it would no longer match.
  events.ParseVideoEvent(9007199254740993, 1, "上传中");
  events.MergeVideoEvent(-1, "失败");
  auto all = shell->events();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].name, "msgEvent");
  EXPECT_EQ(all[0].args, json::Json::parse(R"(["合成语音中"])"));
  EXPECT_EQ(all[1].name, "parseVideo");
  EXPECT_EQ(all[1].args, json::Json::parse(R"([{"id":9007199254740993,"status":1,"msg":"上传中"}])"));
  EXPECT_EQ(all[2].name, "mergeVideo");
  EXPECT_EQ(all[2].args, json::Json::parse(R"([{"status":-1,"msg":"失败"}])"));
}

}  // namespace mireval::events
