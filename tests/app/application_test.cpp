/*
 * Runs the whole application with small shells in place of a window and checks what start-up,
 * failure and task events leave behind. A shell here either fails at once or calls the two hooks
 * and returns, after which the test drives the application through its event bus. Work triggered
 * by an event may finish on another thread, so the tests wait for a condition or for the executor
 * to go idle before they check. The work directory is declared before the application, so it is
 * destroyed after it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/application.hpp"
#include "app/window_options.hpp"
#include "shell/recording_context.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "test_options.hpp"

namespace mireval::app {

TEST(WindowOptionsTest, SizeComesFromSettingsWithFallbackAndMinimum) {
  struct Case {
    int64_t width, height;
    // Width and height are treated separately: zero and negative values fall back, small ones are
    // raised to the minimum, and {-5, 2000} keeps its height while the width becomes 1024.
    int expectedWidth, expectedHeight;
  } cases[] = {{0, 0, 1024, 768}, {800, 600, 1024, 768}, {1600, 900, 1600, 900}, {-5, 2000, 1024, 2000}};
  for (const auto& c : cases) {
    auto o = windowOptions(config::Config{.Width = c.width, .Height = c.height});
    EXPECT_EQ(o.width, c.expectedWidth);
    EXPECT_EQ(o.height, c.expectedHeight);
  }
  auto o = windowOptions({});
  EXPECT_EQ(o.title, "Mireval");
  EXPECT_TRUE(o.frameless);
  EXPECT_EQ(o.backgroundAlpha, 0);
  EXPECT_EQ(o.minWidth, 1024);
  EXPECT_EQ(o.minHeight, 768);
}

namespace {

// Fails without calling either hook, as a shell does that never got a window.
class FailingShell : public shell::Shell {
 public:
  Status run(shell::Environment&) override { return fail(errors::make("webview: cannot create window")); }
};

// Runs the hooks the way a real shell does, then returns at once.
class ScriptedShell : public shell::Shell {
 public:
  explicit ScriptedShell(std::shared_ptr<shell::RecordingContext> ctx) : ctx_{std::move(ctx)} {}
  Status run(shell::Environment& env) override {
    // Copied so that a test can look at the options after run has returned.
    window = env.window;
    env.hooks.onStartup(ctx_);
    env.hooks.onReady();
    return {};
  }
  shell::WindowOptions window;

 private:
  std::shared_ptr<shell::RecordingContext> ctx_;
};

}  // namespace

// The log must hold the old text followed directly by the error, with no newline, time stamp or
// prefix, and the old text must not be overwritten.
TEST(ApplicationTest, ShellFailureLeavesExactlyItsTextInTheErrorLog) {
  test::WorkDir wd;
  test::writeFile(wd / "error.log", "earlier");
  Application app{testOptions()};
  FailingShell shell;
  auto r = app.run(shell);
  ASSERT_FALSE(r);
  EXPECT_EQ(test::readFile(wd / "error.log"), "earlierwebview: cannot create window");
}

TEST(ApplicationTest, WindowSizeComesFromTheSettingsReadAtStart) {
  test::WorkDir wd;
  // The settings file has to be there before the application starts, since the window size is
  // taken from the settings during start-up.
  test::writeFile(wd / "zv/config.yaml", "width: 1600\nheight: 900\n");
  Application app{testOptions()};
  ScriptedShell shell{std::make_shared<shell::RecordingContext>()};
  ASSERT_TRUE(app.run(shell));
  EXPECT_EQ(shell.window.width, 1600);
  EXPECT_EQ(shell.window.height, 900);
  EXPECT_EQ(app.settings().get()->Width, 1600);
}

TEST(ApplicationTest, ClipTaskReachesTheQueueAndThePageAfterStartup) {
  test::WorkDir wd;
  // These are declared before the application because the task callback uses them by reference;
  // destruction runs in reverse order, so they are still there while the application shuts down.
  std::mutex m;
  std::condition_variable cv;
  std::vector<narration::Task> ran;
  Application app{testOptions([&](ContextPtr, const narration::Task& t) {
    std::lock_guard lock{m};
    ran.push_back(t);
    cv.notify_all();
  })};
  auto page = std::make_shared<shell::RecordingContext>();
  ScriptedShell shell{page};
  ASSERT_TRUE(app.run(shell));

  app.bus().emit("clipTask", {events::RawJson{R"({"id":5,"speek":true})"}});
  {
    std::unique_lock lock{m};
    // The predicate also covers a task that ran before the wait began, whose notification would
    // otherwise be missed.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return !ran.empty(); }));
    EXPECT_EQ(ran[0].ID, 5);
    EXPECT_TRUE(ran[0].Speek);
  }
  // Delivery to the page is waited for separately, as the task having run does not show that the
  // page has its event. The single payload arrives as a list of one argument.
  ASSERT_TRUE(page->waitFor("clipTask"));
  EXPECT_EQ(page->events("clipTask")[0].args, json::Json::parse(R"([{"id":5,"speek":true}])"));
}

TEST(ApplicationTest, CancelForAnUnknownTaskIsLoggedAsStopped) {
  test::WorkDir wd;
  test::LogCapture logs;
  Application app{testOptions()};
  ScriptedShell shell{std::make_shared<shell::RecordingContext>()};
  ASSERT_TRUE(app.run(shell));
  app.bus().emit("cancelTask", {events::RawJson{R"({"id":77})"}});
  // The log line may be written by a handler on another thread, so the executor must be idle
  // before the log is read.
  app.executor().waitIdle();
  EXPECT_TRUE(logs.contains("任务[77]不在队列中，反馈任务已停止"));
  // Cancelling must not create a queue as a side effect.
  EXPECT_EQ(app.narrateQueue().existing(), nullptr);
}

// The application is never run here, so its start-up hook is not called. Waiting for idle gives
// the zero count its meaning: a handler that had been scheduled would have finished by then.
TEST(ApplicationTest, NoEventsAreHandledBeforeTheStartupHook) {
  test::WorkDir wd;
  std::atomic<int> ran{0};
  Application app{testOptions([&](ContextPtr, const narration::Task&) { ++ran; })};
  app.bus().emit("clipTask", {events::RawJson{R"({"id":1})"}});
  app.executor().waitIdle();
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(app.narrateQueue().existing(), nullptr);
}

}  // namespace mireval::app
