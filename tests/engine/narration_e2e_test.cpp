#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/application.hpp"
#include "config/token.hpp"
#include "desktop/notifier.hpp"
#include "dev_cloud_process.hpp"
#include "media/probe.hpp"
#include "narration/clip_windows.hpp"
#include "shell/test_shell.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval {
namespace fs = std::filesystem;
namespace {

constexpr double kFilmSeconds = 20;

// Runs the start-up and page-loaded hooks the way a window does, then returns.
class HookShell : public shell::Shell {
 public:
  explicit HookShell(std::shared_ptr<shell::TestShell> page) : page_{std::move(page)} {}
  Status run(shell::Environment& env) override {
    env.hooks.onStartup(page_);
    env.hooks.onReady();
    return {};
  }

 private:
  std::shared_ptr<shell::TestShell> page_;
};

struct Stage {
  std::string status, message, path;
  bool operator==(const Stage&) const = default;
};

std::vector<pid_t> ffmpegChildren() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state, ppid;
    if (!(stat >> pid >> comm >> state >> ppid)) continue;
    if (comm == "(ffmpeg)" && state != "Z" && std::stoi(ppid) == ::getpid()) found.push_back(std::stoi(pid));
  }
  return found;
}

class NarrationEndToEnd : public ::testing::Test {
 protected:
  test::TempDir root;
  test::ScopedEnv home{"HOME", (root / "home").c_str()};
  std::unique_ptr<test::DevCloudProcess> cloud;
  std::unique_ptr<test::ScopedEnv> apiUrl, wsUrl;
  test::ScopedEnv account{"MIREVAL_ACCOUNT", "demo"};
  test::ScopedEnv password{"MIREVAL_PASSWORD", "secret"};
  std::unique_ptr<test::WorkDir> work;
  std::unique_ptr<app::Application> application;
  std::shared_ptr<shell::TestShell> page = std::make_shared<shell::TestShell>();

  void SetUp() override {
    cloud = std::make_unique<test::DevCloudProcess>((root / "cloud").string(), "demo", "secret");
    ASSERT_TRUE(cloud->ready()) << "the local reference cloud did not start";
    apiUrl = std::make_unique<test::ScopedEnv>("MIREVAL_API_URL", cloud->apiUrl().c_str());
    wsUrl = std::make_unique<test::ScopedEnv>("MIREVAL_WS_URL", cloud->wsUrl().c_str());
    work = std::make_unique<test::WorkDir>();
    makeFilm();
    app::ApplicationOptions options;
    options.resourcePort = std::nullopt;
    options.desktopStartupTask = false;
    options.notifier = std::make_shared<desktop::RecordingNotifier>();
    application = std::make_unique<app::Application>(options);
    HookShell shell{page};
    ASSERT_TRUE(application->run(shell));  // logs in from the environment and connects the push channel
    ASSERT_FALSE(config::GetUserToken().empty());
    for (int i = 0; i < 200 && !application->socket().IsConnected(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(application->socket().IsConnected());
  }

  void TearDown() override {
    application.reset();
    work.reset();
    cloud.reset();
  }

  void makeFilm() { test::makeVideo(work->path() / "film.mp4", {.fps = 25, .seconds = kFilmSeconds}); }

  // Submits a task with an explicit storyboard and returns its id.
  int64_t submit(bool speek) {
    json::Json body = {
        {"path", (work->path() / "film.mp4").string()},
        {"remarks", "样片.mp4"},
        {"speek", speek},
        {"subtitle", {{"position", "lower"}, {"fontsize", 60}, {"color", "#ffffff"}, {"stroke_color", "#000000"},
                      {"stroke_width", 2}, {"blur", 1}, {"blurtop", 130}, {"blurheight", 40}}},
        {"segments",
         {{{"start", 1}, {"end", 4}, {"narration", "故事从一个雨夜开始。"}, {"ost", 0}},
          {{"start", 6}, {"end", 8}, {"narration", ""}, {"ost", 1}},
          {{"start", 9}, {"end", 12}, {"narration", "他终于明白了真相。"}, {"ost", 0}}}},
    };
    auto answer = cloud->call("/dev/narrate", body, config::GetUserToken());
    EXPECT_TRUE(answer) << answer.error().message();
    EXPECT_EQ((*answer)["status"], 2) << answer->dump();
    EXPECT_EQ((*answer)["data"]["delivered"], 1);
    return (*answer)["data"]["taskid"].get<int64_t>();
  }

  // The stages the client reported for the task, as the cloud echoed them to the page.
  std::vector<Stage> stages(int64_t id) {
    std::vector<Stage> out;
    for (const auto& e : page->events("changeNarrateTask")) {
      const auto& t = e.args[0];
      if (t.value("id", int64_t{0}) != id) continue;
      Stage s{t.value("status", ""), t.value("message", ""), t.value("path", "")};
      if (s.status == "GENOK" || s.status == "INIT" || s.status == "GENING") continue;
      if (out.empty() || !(out.back() == s)) out.push_back(s);
    }
    return out;
  }

  std::vector<Stage> waitForEnd(int64_t id, std::function<void(const Stage&)> onStage = {}) {
    std::size_t seen = 0;
    for (int i = 0; i < 3000; ++i) {
      auto now = stages(id);
      for (; seen < now.size(); ++seen) {
        if (onStage) onStage(now[seen]);
      }
      if (!now.empty() && (now.back().status == "SUCCESS" || now.back().status == "FAIL")) return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the task did not end";
    return stages(id);
  }

  static std::vector<std::string> statusesOf(const std::vector<Stage>& s) {
    std::vector<std::string> out;
    for (const auto& x : s) out.push_back(x.status + (x.message.empty() ? "" : " " + x.message));
    return out;
  }

  // The windows the assembly must have cut: the bundle as the cloud now has it, measured afresh.
  double expectedSeconds(int64_t id) {
    auto answer = cloud->call("/aigc/narrate/gettask", {{"id", id}}, config::GetUserToken());
    auto bundle = json::decodeValue<cloud::ClipNarrate>((*answer)["data"]);
    EXPECT_TRUE(bundle);
    for (auto& s : bundle->Segment) {
      if (!s.SpeechDir.empty()) s.AudioDuration = *media::GetVideoDuration(s.SpeechDir);
    }
    narration::ParseStartAndEndTime(bundle->Segment, kFilmSeconds);
    double total = 0;
    for (const auto& s : bundle->Segment) total += s.ClipEnd - s.ClipStart;
    return total;
  }
};

}  // namespace

TEST_F(NarrationEndToEnd, SpokenTaskWalksEveryStageToAVideoAsLongAsItsWindows) {
  auto id = submit(true);
  auto s = waitForEnd(id);
  EXPECT_EQ(statusesOf(s), (std::vector<std::string>{"CLIP 合成语音中", "VOICEOK 合成语音完成", "CLIP 开始剪辑",
                                                     "EDITING 剪辑分镜中", "COMPOUND 合成视频中",
                                                     "SUCCESS 剪辑视频成功"}));
  const auto& path = s.back().path;
  EXPECT_EQ(fs::path(path), work->path() / "output/样片.mp4");
  auto seconds = media::GetVideoDuration(path);
  ASSERT_TRUE(seconds);
  EXPECT_NEAR(*seconds, expectedSeconds(id), 0.25);
  EXPECT_TRUE(media::HasAudioStream(path));
  EXPECT_TRUE(fs::is_empty(work->path() / "temp/segment/temp"));
  EXPECT_FALSE(fs::exists(work->path() / ("temp/subtitle/" + std::to_string(id) + ".ass")));
  for (const auto& f : fs::directory_iterator(work->path() / "temp/segment")) {
    EXPECT_TRUE(f.is_directory()) << "segment cut left behind: " << f.path();
  }
}

TEST_F(NarrationEndToEnd, UnspokenTaskSkipsTheSynthesis) {
  auto id = submit(false);
  auto s = waitForEnd(id);
  EXPECT_EQ(statusesOf(s), (std::vector<std::string>{"CLIP 合成语音中", "CLIP 开始剪辑", "EDITING 剪辑分镜中",
                                                     "COMPOUND 合成视频中", "SUCCESS 剪辑视频成功"}));
}

TEST_F(NarrationEndToEnd, StopDuringClippingEndsWithFailAndNoToolLeftRunning) {
  auto id = submit(true);
  bool asked = false;
  auto s = waitForEnd(id, [&](const Stage& stage) {
    if (stage.status == "EDITING" && !asked) {
      asked = true;
      auto answer = cloud->call("/aigc/narrate/stoptask", {{"id", id}}, config::GetUserToken());
      EXPECT_TRUE(answer && (*answer)["status"] == 2);
    }
  });
  ASSERT_TRUE(asked);
  EXPECT_EQ(s.back().status, "FAIL");
  EXPECT_EQ(s.back().message, "任务已经被停止");
  EXPECT_TRUE(ffmpegChildren().empty());
  EXPECT_FALSE(fs::exists(work->path() / "output/样片.mp4"));
}

}  // namespace mireval
