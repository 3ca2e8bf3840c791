// The narration engine run for real: the built cloud in a child process, the whole
// application in this one (logged in, push channel connected), a 20-second lavfi film in a private
// working folder, and helpers to submit a task and follow the stages the cloud echoes to the page.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/application.hpp"
#include "config/token.hpp"
#include "desktop/notifier.hpp"
#include "cloud_process.hpp"
#include "media/probe.hpp"
#include "narration/source_spans.hpp"
#include "shell/recording_context.hpp"
#include "support/media_fixtures.hpp"
#include "support/eventually.hpp"
#include "support/hook_shell.hpp"
#include "support/temp_dir.hpp"

namespace mireval::test {
namespace fs = std::filesystem;

// Used both as the length of the generated film and as the film length given to
// ParseStartAndEndTime, so the expected windows are worked out for the film that was really cut.
constexpr double kFilmSeconds = 20;

struct Stage {
  std::string status, message, path;
  bool operator==(const Stage&) const = default;
};

// Scans /proc for ffmpeg processes whose parent is this process. Zombies (state Z) are left out:
// they have already ended and only wait to be reaped.
inline std::vector<pid_t> ffmpegChildren() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state, ppid;
    // Entries that are not processes, and processes that exit during the scan, give no readable
    // stat and are skipped.
    if (!(stat >> pid >> comm >> state >> ppid)) continue;
    if (comm == "(ffmpeg)" && state != "Z" && std::stoi(ppid) == ::getpid()) found.push_back(std::stoi(pid));
  }
  return found;
}

class NarrationEndToEnd : public ::testing::Test {
 protected:
  // Must stay ahead of home, whose initialiser builds a path inside it: members are initialised in
  // declaration order.
  TempDir root;
  ScopedEnv home{"HOME", (root / "home").c_str()};
  std::unique_ptr<CloudProcess> cloud;
  // Set in SetUp rather than here, because the URLs contain a port known only once the cloud
  // object exists.
  std::unique_ptr<ScopedEnv> apiUrl, wsUrl;
  ScopedEnv account{"MIREVAL_ACCOUNT", "demo"};
  ScopedEnv password{"MIREVAL_PASSWORD", "secret"};
  std::unique_ptr<WorkDir> work;
  std::unique_ptr<app::Application> application;
  std::shared_ptr<shell::RecordingContext> page = std::make_shared<shell::RecordingContext>();

  // The order matters: the cloud has to answer before its URLs go into the environment, and the
  // environment, working folder and film have to be in place before the application runs.
  void SetUp() override {
    cloud = std::make_unique<CloudProcess>((root / "cloud").string(), "demo", "secret");
    ASSERT_TRUE(cloud->ready()) << "the cloud did not start";
    apiUrl = std::make_unique<ScopedEnv>("MIREVAL_API_URL", cloud->apiUrl().c_str());
    wsUrl = std::make_unique<ScopedEnv>("MIREVAL_WS_URL", cloud->wsUrl().c_str());
    work = std::make_unique<WorkDir>();
    makeFilm();
    app::ApplicationOptions options;
    options.resourcePort = std::nullopt;
    options.desktopStartupTask = false;
    options.notifier = std::make_shared<desktop::RecordingNotifier>();
    application = std::make_unique<app::Application>(options);
    HookShell shell{page};
    ASSERT_TRUE(application->run(shell));  // logs in from the environment and connects the push channel
    ASSERT_FALSE(config::GetUserToken().empty());
    // Tasks arrive over the push channel and submit() expects one delivery, so no test may begin
    // before the socket is connected.
    ASSERT_TRUE(eventually([&] { return application->socket().IsConnected(); }));
  }

  // The application goes first, while the folder and cloud it uses still exist. Resetting an empty
  // pointer does nothing, so this also works after SetUp stopped early or a test dropped the cloud
  // itself.
  void TearDown() override {
    application.reset();
    work.reset();
    cloud.reset();
  }

  void makeFilm() { makeVideo(work->path() / "film.mp4", {.fps = 25, .seconds = kFilmSeconds}); }

  // Submits a task with an explicit storyboard and returns its id.
  int64_t submit(bool speek) {
    // The segments ask for 1-4, 6-8 and 9-12 s, 8 s in all. The middle one has no narration text
    // and is the only one with ost 1.
    json::Json body = {
        {"path", (work->path() / "film.mp4").string()},
        {"remarks", "样片.mp4"},
        {"speek", speek},
        {"subtitle",
         {{"position", "lower"},
          {"fontsize", 60},
          {"color", "#ffffff"},
          {"stroke_color", "#000000"},
          {"stroke_width", 2},
          {"blur", 1},
          {"blurtop", 130},
          {"blurheight", 40}}},
        {"segments",
         {{{"start", 1}, {"end", 4}, {"narration", "故事从一个雨夜开始。"}, {"ost", 0}},
          {{"start", 6}, {"end", 8}, {"narration", ""}, {"ost", 1}},
          {{"start", 9}, {"end", 12}, {"narration", "他终于明白了真相。"}, {"ost", 0}}}},
    };
    auto answer = cloud->call("/dev/narrate", body, config::GetUserToken());
    EXPECT_TRUE(answer) << answer.error().message();
    EXPECT_EQ((*answer)["status"], 2) << answer->dump();
    // Exactly one connection, this application's, must have received the task; with 0 there would
    // be no stages to wait for.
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
      // Skipped before the duplicate check below, so a status dropped here does not separate two
      // equal stages around it.
      if (s.status == "GENOK" || s.status == "INIT" || s.status == "GENING") continue;
      // Only neighbouring repeats collapse, and status, message and path all count: CLIP with a
      // new message is a new entry.
      if (out.empty() || !(out.back() == s)) out.push_back(s);
    }
    return out;
  }

  // Polls every 50 ms for up to 3000 rounds, about 150 s plus the time spent in the calls. onStage
  // runs on the test's thread, once per stage and in order. stages() rebuilds its list from the
  // recorded events on each round, and `seen` marks how far the callbacks have got.
  std::vector<Stage> waitForEnd(int64_t id, std::function<void(const Stage&)> onStage = {}) {
    std::size_t seen = 0;
    for (int i = 0; i < 3000; ++i) {
      auto now = stages(id);
      for (; seen < now.size(); ++seen) {
        if (onStage) onStage(now[seen]);
      }
      // Checked after the callbacks, so onStage has been given the final stage as well.
      if (!now.empty() && (now.back().status == "SUCCESS" || now.back().status == "FAIL")) return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Non-fatal, so the test goes on with whatever stages were seen, possibly none.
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
    auto bundle = json::decodeValue<cloud_client::ClipNarrate>((*answer)["data"]);
    EXPECT_TRUE(bundle);
    for (auto& s : bundle->Segment) {
      // The length is measured from the speech file itself; a segment without one keeps the
      // duration it was decoded with.
      if (!s.SpeechDir.empty()) s.AudioDuration = *media::GetVideoDuration(s.SpeechDir);
    }
    narration::ParseStartAndEndTime(bundle->Segment, kFilmSeconds);
    double total = 0;
    for (const auto& s : bundle->Segment) total += s.ClipEnd - s.ClipStart;
    return total;
  }
};

}  // namespace mireval::test
