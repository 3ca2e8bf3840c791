/*
 * Runs the narration Runner against a scripted local cloud and checks what it reports. Statuses go
 * out twice, as pushes to the cloud and as messages on the event bus, and a finished video also
 * calls the notification callback. The tests read these from ScriptedCloud, the recording page and
 * the notes list. Bus events pass through the executor, so it must be idle before the page is
 * read.
 */
#include <gtest/gtest.h>

#include "narration/runner.hpp"
#include "narration/task_handlers.hpp"
#include "shell/recording_context.hpp"
#include "support/raw_http_server.hpp"
#include "support/temp_dir.hpp"

namespace mireval::narration {
namespace {

// A cloud that answers each path with a scripted (status, body) and records the statuses pushed to it.
class ScriptedCloud {
 public:
  // Keyed by request path; a path without an entry gets a plain ok answer with status 2. Tests
  // write it without the lock, so change it only while no request is under way.
  std::map<std::string, std::pair<int, std::string>> answers;

  // The path is what stands between the first two spaces of the request line, and the body is what
  // follows the blank line. "POST /a HTTP/1.1" gives "/a".
  std::string handle(const std::string& request) {
    auto path = request.substr(request.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    auto body = request.substr(request.find("\r\n\r\n") + 4);
    std::lock_guard lock{m_};
    // Recorded before the answer is looked up, so a push that is then answered with 500 still
    // appears in pushed().
    if (path == "/aigc/narrate/pushtaskstatus") pushed_.push_back(json::Json::parse(body));
    auto it = answers.find(path);
    if (it == answers.end()) return mireval::test::RawHttpServer::answer(200, R"({"status":2,"msg":"ok"})");
    return mireval::test::RawHttpServer::answer(it->second.first, it->second.second);
  }
  // Returns a copy made under the lock, so a test can go through it while handle adds more.
  std::vector<json::Json> pushed() {
    std::lock_guard lock{m_};
    return pushed_;
  }

 private:
  std::mutex m_;
  std::vector<json::Json> pushed_;
};

class RunnerTest : public ::testing::Test {
 protected:
  mireval::test::WorkDir wd;
  ScriptedCloud cloud;
  // The handler uses cloud, which is declared earlier and therefore outlives the server.
  mireval::test::RawHttpServer server{[this](const std::string& r) { return cloud.handle(r); }};
  Executor executor;
  events::EventBus bus{executor};
  std::shared_ptr<shell::RecordingContext> page = std::make_shared<shell::RecordingContext>();
  events::Events events{bus};
  cloud_client::API api{server.url(""), "token"};
  cloud_client::HttpApi http{api, bus};
  config::Settings settings;
  OutputNames names;
  VoiceSynthesis voice{http};
  Assembly assembly{settings, names};
  std::vector<std::string> notes;
  // Title and message are joined with a bar so that one comparison covers both.
  Runner runner{http, events, voice, assembly, [this](const std::string& title, const std::string& message) {
                  notes.push_back(title + "|" + message);
                }};

  void SetUp() override { bus.setPage(page); }

  // Scripts the bundle of task 5, with no segments or with a single one from second 1 to 3.
  void bundleWithSegments(bool withSegments) {
    json::Json bundle = {{"task", {{"id", 5}}}, {"segment", json::Json::array()}, {"voice", nullptr}};
    if (withSegments) bundle["segment"].push_back({{"id", 1}, {"narration", "一句"}, {"start", 1}, {"end", 3}});
    cloud.answers["/aigc/narrate/gettask"] = {200, json::Json{{"status", 2}, {"msg", ""}, {"data", bundle}}.dump()};
  }

  // Waits for the executor first, because a message still on its way to the page would be missed.
  // Gives the first argument of each message in the order they arrived.
  std::vector<std::string> messages() {
    executor.waitIdle();
    std::vector<std::string> out;
    for (const auto& e : page->events("msgEvent")) out.push_back(e.args[0]);
    return out;
  }
};

}  // namespace

// The missing segments are noticed before any progress status is sent, so the FAIL is the only
// push.
TEST_F(RunnerTest, BundleWithoutSegmentsFailsBeforeAnythingElse) {
  bundleWithSegments(false);
  runner.processNarrateTask(Context::create(), Task{.ID = 5});
  auto pushed = cloud.pushed();
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0],
            json::Json::parse(R"({"taskid":5,"status":"FAIL","message":"剪辑失败: 请先生成分镜","path":null})"));
  EXPECT_EQ(messages(), std::vector<std::string>{"剪辑失败: 请先生成分镜"});
}

// DoNarrate hands its failure back to the caller and does not push it: the last push here is still
// the CLIP step. processNarrateTask is the one that turns a failure into a FAIL push.
TEST_F(RunnerTest, ExpiredLoginFailsBeforeSynthesisAndAsksForALogin) {
  // A login can be refused by the HTTP status, or inside a 200 answer whose own status is 99. The
  // second carries a text, which is appended to the error.
  struct Case {
    int http;
    std::string body;
    std::string error;
  } cases[] = {{401, "", "解析用户信息失败"},
               {200, R"({"status":99,"msg":"登录已过期"})", "解析用户信息失败: 登录已过期"}};
  for (const auto& c : cases) {
    bundleWithSegments(true);
    cloud.answers["/aigc/user/info"] = {c.http, c.body};
    auto [status, result] = runner.DoNarrate(Context::create(), 5, true);
    EXPECT_EQ(status, contract::TaskStatus::Fail);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.error);
  }
  executor.waitIdle();
  // One login request for each of the two cases.
  EXPECT_EQ(page->events("loginEmit").size(), 2u);
  auto pushed = cloud.pushed();
  ASSERT_FALSE(pushed.empty());
  EXPECT_EQ(pushed.back()["status"], "CLIP");
  EXPECT_EQ(pushed.back()["message"], "合成语音中");
}

TEST_F(RunnerTest, CancelledBetweenStagesNamesTheCancellation) {
  bundleWithSegments(true);
  auto ctx = Context::create();
  // Cancelled before the call, so DoNarrate has to give up before its first status push.
  ctx->cancel();
  auto [status, result] = runner.DoNarrate(ctx, 5, false);
  EXPECT_EQ(result.error().message(), "任务已取消: context canceled");
  EXPECT_TRUE(cloud.pushed().empty());
}

// A success is worth nothing without the place of the video, so it is changed to FAIL with a fixed
// text. COMPOUND is only a progress step and passes without a path.
TEST_F(RunnerTest, CallbackSuccessWithoutPathBecomesAFailure) {
  runner.NarrateCallback(5, contract::TaskStatus::Success, std::nullopt, std::nullopt);
  runner.NarrateCallback(6, contract::TaskStatus::Compound, std::string{"合成视频中"}, std::nullopt);
  auto pushed = cloud.pushed();
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[0]["status"], "FAIL");
  EXPECT_EQ(pushed[0]["message"], "解说视频剪辑成功，但未返回保存地址");
  EXPECT_EQ(pushed[1]["status"], "COMPOUND");
  EXPECT_EQ(messages(), (std::vector<std::string>{"解说视频剪辑成功，但未返回保存地址", "合成视频中"}));
}

// This overload takes the status as text. "DONE" matches no status and yields neither a push nor a
// message, while "EDITING" yields both.
TEST_F(RunnerTest, CallbackTextIsRelayedOnlyWhenItNamesAStatus) {
  runner.NarrateCallback(5, std::string_view{"DONE"}, std::string{"完成"}, std::nullopt);
  runner.NarrateCallback(6, std::string_view{"EDITING"}, std::string{"剪辑分镜中"}, std::nullopt);
  auto pushed = cloud.pushed();
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0]["taskid"], 6);
  EXPECT_EQ(pushed[0]["status"], "EDITING");
  EXPECT_EQ(messages(), std::vector<std::string>{"剪辑分镜中"});
}

// The state of the context decides between the two failures. Task 12 has a cancelled context, so
// its own error is replaced by the text for a stopped task; task 13 has a running one and keeps
// its error. Only the success of task 11 adds a notification.
TEST_F(RunnerTest, AssemblyOutcomeIsReportedAndAFinishedVideoNotified) {
  auto running = Context::create();
  runner.reportAssembly(*running, 11, Result<std::string>{"output/a.mp4"});
  auto stopped = Context::create();
  stopped->cancel();
  runner.reportAssembly(*stopped, 12, Result<std::string>{fail(errors::make("视频剪辑已取消"))});
  runner.reportAssembly(*running, 13, Result<std::string>{fail(errors::make("生成字幕失败 x"))});
  auto pushed = cloud.pushed();
  ASSERT_EQ(pushed.size(), 3u);
  EXPECT_EQ(pushed[0],
            json::Json::parse(R"({"taskid":11,"status":"SUCCESS","message":"剪辑视频成功","path":"output/a.mp4"})"));
  EXPECT_EQ(pushed[1]["status"], "FAIL");
  EXPECT_EQ(pushed[1]["message"], "任务已经被停止");
  EXPECT_EQ(pushed[2]["message"], "生成字幕失败 x");
  EXPECT_EQ(notes, std::vector<std::string>{"成功|任务:11,视频剪辑已完成"});
}

TEST_F(RunnerTest, FailedPushesTellTheUser) {
  bundleWithSegments(false);
  // Every status push is now refused, so the user sees the reason for the failure first and the
  // failed report after it.
  cloud.answers["/aigc/narrate/pushtaskstatus"] = {500, ""};
  runner.processNarrateTask(Context::create(), Task{.ID = 5});
  EXPECT_EQ(messages(), (std::vector<std::string>{"剪辑失败: 请先生成分镜", "反馈视频剪辑状态失败,请检查网络"}));

  // The assembly's reports too: a SUCCESS the cloud never heard would leave the task's card stuck.
  runner.NarrateCallback(5, contract::TaskStatus::Success, std::nullopt, std::string{"output/a.mp4"});
  EXPECT_EQ(messages().back(), "反馈视频剪辑状态失败,请检查网络");
  EXPECT_EQ(cloud.pushed().back()["status"], "SUCCESS");
}

TEST_F(RunnerTest, CancelForAnUnknownTaskOrAWaitingOneReportsItStopped) {
  config::AppConfig app{settings};
  // No task is ever added, so the queue cannot know id 77 and the handler has to report the stop
  // itself.
  NarrateQueue queue{app, [](ContextPtr, const Task&) {}};
  TaskHandlers handlers{queue, [this](int64_t id, contract::TaskStatus s, std::optional<std::string> m,
                                      std::optional<std::string> p) { return runner.pushStatus(id, s, m, p); }};
  handlers.StopNarrate({events::RawJson{R"({"id":77})"}});
  // Called directly for a task that would have been stopped before it started; it gives the same
  // status and text as the unknown task.
  runner.reportStoppedWhileWaiting(Task{.ID = 78});
  auto pushed = cloud.pushed();
  ASSERT_EQ(pushed.size(), 2u);
  for (const auto& p : pushed) {
    EXPECT_EQ(p["status"], "FAIL");
    EXPECT_EQ(p["message"], "任务已停止");
  }
}

}  // namespace mireval::narration
