// The whole program against the cloud: log in, register a generated video as a
// material, import it through the bound operation, and see the cloud announce it parsed.
#include <gtest/gtest.h>

#include <thread>

#include "app/application.hpp"
#include "desktop/notifier.hpp"
#include "cloud.hpp"
#include "shell/recording_context.hpp"
#include "support/media_fixtures.hpp"
#include "support/hook_shell.hpp"
#include "support/temp_dir.hpp"

namespace mireval {
namespace {

namespace fs = std::filesystem;

// Fixture that starts a local cloud, points the application at it through environment variables
// and runs the application with a page that records its events. GoogleTest calls TearDown even
// when an assertion in SetUp fails, so the pointers may still be null there; reset() accepts that.
class ImportEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud::Settings settings;
    settings.dataDir = (root.path() / "cloud").string();
    settings.accounts = {{"demo", "secret"}};
    // Small beside the 15 s that waitForParseStatus polls for.
    settings.parseDelayMs = 300;
    auto started = cloud::Cloud::start(settings);
    ASSERT_TRUE(started) << started.error().message();
    cloud = std::move(*started);
    // The cloud's address is known only once it has started, and the application takes it from the
    // environment, so both variables are set between those two steps.
    apiUrl = std::make_unique<test::ScopedEnv>("MIREVAL_API_URL", cloud->url().c_str());
    wsUrl = std::make_unique<test::ScopedEnv>("MIREVAL_WS_URL", (cloud->url() + "/ws").replace(0, 4, "ws").c_str());
    work = std::make_unique<test::WorkDir>();
    app::ApplicationOptions options;
    options.resourcePort = std::nullopt;
    options.desktopStartupTask = false;
    options.notifier = std::make_shared<desktop::RecordingNotifier>();
    application = std::make_unique<app::Application>(options);
    test::HookShell shell{page};
    ASSERT_TRUE(application->run(shell));  // logs in from the environment and connects the push channel
    // Polls for up to 200 × 50 ms = 10 s, because run() may return before the push channel is up.
    for (int i = 0; i < 200 && !application->socket().IsConnected(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The loop also ends on time-out, so the connection is checked once more.
    ASSERT_TRUE(application->socket().IsConnected());
  }

  void TearDown() override {
    // The application goes first, while the work directory and the cloud it is connected to still
    // exist.
    application.reset();
    work.reset();
    cloud.reset();
  }

  Result<json::OrderedJson> call(const char* method, json::Json args) {
    return application->bindings().call("Core", method, args);
  }

  // The material's latest "changeMaterial" record once it reports `parsestatus`, or null on time-out.
  json::Json waitForParseStatus(int64_t id, int parsestatus) {
    // Waits up to 300 × 50 ms = 15 s. Every pass scans the whole recording again, so an
    // announcement that came before this call is found too.
    for (int i = 0; i < 300; ++i) {
      for (const auto& e : page->events("changeMaterial")) {
        if (e.args[0]["id"] == id && e.args[0]["parsestatus"] == parsestatus) return e.args[0];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  }

  test::TempDir root;
  // Its initializer reads `root`, so `root` must stay declared above it. These three variables are
  // set while the fixture is constructed, hence before SetUp runs the application.
  test::ScopedEnv home{"HOME", (root.path() / "home").c_str()};
  // This name and the password below must match the account that SetUp gives the cloud, or the
  // login fails.
  test::ScopedEnv account{"MIREVAL_ACCOUNT", "demo"};
  test::ScopedEnv password{"MIREVAL_PASSWORD", "secret"};
  std::unique_ptr<cloud::Cloud> cloud;
  std::unique_ptr<test::ScopedEnv> apiUrl, wsUrl;
  std::unique_ptr<test::WorkDir> work;
  std::unique_ptr<app::Application> application;
  // Shared with the shell, which is local to SetUp; the fixture's own reference lets the tests
  // read the events later.
  std::shared_ptr<shell::RecordingContext> page = std::make_shared<shell::RecordingContext>();
};

TEST_F(ImportEndToEnd, AnImportedVideoTurnsParsedAndTheCloudAnnouncesIt) {
  auto film = work->path() / "film.mp4";
  test::makeVideo(film, {.width = 160, .height = 90, .fps = 10, .seconds = 4});
  // The array holds the request path and the body. The inner braces become a JSON object because
  // each pair starts with a string.
  auto added = application->bindings().call(
      "HttpApi", "POST",
      json::Json::array({"/aigc/material/add", {{"remarks", "样片"}, {"path", film.string()}, {"type", 1}}}));
  ASSERT_TRUE(added);
  ASSERT_EQ((*added)["status"], 2) << added->dump();
  int64_t id = (*added)["data"]["id"];

  auto imported = call("ParseVideo", json::Json::array({id, film.string(), ""}));
  ASSERT_TRUE(imported) << imported.error().message();
  EXPECT_TRUE(imported->is_null());
  // Read without polling: the closing event has to be recorded by the time ParseVideo returns.
  auto progress = page->events("parseVideo");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().args[0], (json::Json{{"id", id}, {"status", 2}, {"msg", "上传成功"}}));

  // Parsing goes on in the cloud after the import has returned, so this result does need polling.
  json::Json parsed = waitForParseStatus(id, 2);
  ASSERT_FALSE(parsed.is_null()) << "the material was never announced parsed";
  EXPECT_EQ(parsed["duration"], 4);
  EXPECT_EQ(parsed["remarks"], "样片");
  std::error_code ec;
  // A missing "temp" is as good as an empty one. For a missing folder is_empty sets `ec` and
  // returns false, and the second test decides.
  EXPECT_TRUE(fs::is_empty(work->path() / "temp", ec) || !fs::exists(work->path() / "temp"));
}

TEST_F(ImportEndToEnd, TheMaterialsOperationsAreBoundOnCore) {
  auto voices = call("GetSavedVoices", json::Json::array());
  ASSERT_TRUE(voices) << voices.error().message();
  EXPECT_EQ(voices->dump(), "[]");
  auto frames = call("GetKeyFrameList", json::Json::array({5}));
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->dump(), "[]");
  // From here on each call is meant to fail, and the exact message shows that the operation was
  // reached through its binding. One path is below the minimum of two.
  EXPECT_EQ(call("MergeVideos", json::Json::array({json::Json::array({"a.mp4"})})).error().message(),
            "至少需要2个视频文件才能合并");
  EXPECT_EQ(call("DeleteSavedVoice", json::Json::array({"voice_1"})).error().message(), "未找到指定音色");
  EXPECT_EQ(call("CloneVoice", json::Json::array({"", "n"})).error().message(), "音频文件路径不能为空");
  EXPECT_EQ(call("BlurSubtitle", json::Json::array({"gone.mp4", 0, 40})).error().message(), "视频文件不存在");
  EXPECT_EQ(call("ExtractAudio", json::Json::array({"gone.mp4", 0.5, 1.25})).error().message(), "视频文件不存在");
  EXPECT_EQ(call("MergeAudio", json::Json::array({json::Json::array({"gone.wav"})})).error().message(),
            "gone.wav音频文件不存在");
  EXPECT_EQ(call("GenerateKeyFrame", json::Json::array({5, "gone.mp4"})).error().message(), "视频文件不存在");
  EXPECT_EQ(call("SaveVoice", json::Json::array({"", "n"})).error().message(), "源音频文件路径不能为空");
  EXPECT_EQ(call("ParseVideo", json::Json::array({5, "gone.mp4", ""})).error().message(), "文件不存在");
}

}  // namespace
}  // namespace mireval
