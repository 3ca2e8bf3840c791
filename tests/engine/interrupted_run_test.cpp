// The built program stopped in the middle of a task, politely (SIGTERM) or not (SIGKILL), and started
// again in the same folder: no media tool outlives it, nothing half-written sits in output/, and the
// next run takes and finishes a task as if nothing had happened.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "base/process.hpp"
#include "config/token.hpp"
#include "cloud_process.hpp"
#include "media/probe.hpp"
#include "support/eventually.hpp"
#include "support/media_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace mireval::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Media tools still running in `folder` (the program's working folder, which they inherit), whoever
// their parent is now.
std::vector<pid_t> toolsWorkingIn(const fs::path& folder) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "cwd", ec) != folder) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    if (stat >> pid >> comm >> state && state != "Z" && (comm == "(ffmpeg)" || comm == "(ffprobe)")) {
      found.push_back(std::stoi(pid));
    }
  }
  return found;
}

class InterruptedRun : public ::testing::Test {
 protected:
  TempDir root;
  ScopedEnv home{"HOME", (root / "home").c_str()};
  ScopedEnv account{"MIREVAL_ACCOUNT", "demo"};
  ScopedEnv password{"MIREVAL_PASSWORD", "secret"};
  std::unique_ptr<CloudProcess> cloud;
  std::unique_ptr<ScopedEnv> apiUrl, wsUrl;
  fs::path work = root / "work";

  void SetUp() override {
    cloud = std::make_unique<CloudProcess>((root / "cloud").string(), "demo", "secret");
    ASSERT_TRUE(cloud->ready());
    apiUrl = std::make_unique<ScopedEnv>("MIREVAL_API_URL", cloud->apiUrl().c_str());
    wsUrl = std::make_unique<ScopedEnv>("MIREVAL_WS_URL", cloud->wsUrl().c_str());
    fs::create_directories(work);
    makeVideo(work / "film.mp4", {.fps = 25, .seconds = 20});
  }

  process::Child startMireval() {
    auto child = process::Child::start({.argv = {MIREVAL_BINARY, "--headless"},
                                        .capture = process::Capture::Combined,
                                        .workingDirectory = work.string()});
    EXPECT_TRUE(child) << child.error().message();
    return std::move(*child);
  }

  // Submits once the program's push channel is up (the cloud counts the connections it delivered to).
  int64_t submit() {
    json::Json body = {{"path", (work / "film.mp4").string()},
                       {"remarks", "样片.mp4"},
                       {"speek", false},
                       {"segments",
                        {{{"start", 1}, {"end", 4}, {"narration", "故事从一个雨夜开始。"}, {"ost", 0}},
                         {{"start", 9}, {"end", 12}, {"narration", "他终于明白了真相。"}, {"ost", 0}}}}};
    int64_t id = 0;
    EXPECT_TRUE(eventually(
        [&] {
          auto token = config::GetUserToken();
          if (token.empty()) return false;
          auto answer = cloud->call("/dev/narrate", body, token);
          if (!answer || (*answer)["status"] != 2 || (*answer)["data"]["delivered"] != 1) return false;
          id = (*answer)["data"]["taskid"].get<int64_t>();
          return true;
        },
        60s));
    return id;
  }

  std::string status(int64_t id) {
    auto answer = cloud->call("/aigc/narrate/gettask", {{"id", id}}, config::GetUserToken());
    return answer ? (*answer)["data"]["task"].value("status", "") : "";
  }

  // Every file in output/ is a whole video: a cut-off MP4 has no index and does not probe.
  void expectOnlyWholeVideosInOutput() {
    if (!fs::exists(work / "output")) return;
    for (const auto& f : fs::directory_iterator(work / "output")) {
      if (!f.is_regular_file()) continue;
      EXPECT_TRUE(media::GetVideoDuration(f.path().string())) << "half-written: " << f.path();
    }
  }
};

TEST_F(InterruptedRun, StoppedMidTaskLeavesNoToolNorHalfFileAndTheNextRunWorks) {
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
    {
      auto mireval = startMireval();
      auto id = submit();
      ASSERT_TRUE(eventually(
          [&] {
            auto s = status(id);
            return s == "EDITING" || s == "COMPOUND";
          },
          120s));
      ::kill(static_cast<pid_t>(mireval.pid()), signal);
      mireval.wait();
    }
    EXPECT_TRUE(eventually([&] { return toolsWorkingIn(work).empty(); }));
    expectOnlyWholeVideosInOutput();

    auto again = startMireval();
    auto id = submit();
    EXPECT_TRUE(eventually([&] { return status(id) == "SUCCESS"; }, 180s)) << status(id);
    again.stop(20s);
    expectOnlyWholeVideosInOutput();
  }
}

}  // namespace
}  // namespace mireval::test
