// What a narration task does when the world fails under it: every fault ends the task with a message
// (or lets it finish), never with a hang, a busy loop or a tool left running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>

#include "narration_fixture.hpp"

namespace mireval::test {
namespace {

// Lowers the file-size limit of this process (and so of the tools it starts) for the fixture's
// lifetime. SIGXFSZ is ignored, so an oversized write fails with EFBIG instead of killing the writer,
// as a full disk fails it with ENOSPC.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_{};
  sighandler_t previous_{};
};

std::vector<std::string> messagesOf(const shell::RecordingContext& page) {
  std::vector<std::string> out;
  for (const auto& e : page.events("msgEvent")) {
    if (!e.args.empty() && e.args[0].is_string()) out.push_back(e.args[0].get<std::string>());
  }
  return out;
}

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const auto& t : texts) {
    if (t.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

class NarrationFaults : public NarrationEndToEnd {
 protected:
  // The task's status as the cloud keeps it (the page's echo may be lost while the push channel is down).
  std::string cloudStatus(int64_t id) {
    auto answer = cloud->call("/aigc/narrate/gettask", {{"id", id}}, config::GetUserToken());
    if (!answer) return "";
    return (*answer)["data"]["task"].value("status", "");
  }
};

TEST_F(NarrationFaults, MissingMediaToolFailsTheTaskNamingTheTool) {
  ScopedEnv path{"PATH", "/nonexistent"};
  auto id = submit(false);
  auto s = waitForEnd(id);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back().status, "FAIL");
  EXPECT_TRUE(s.back().message.find("ffprobe") != std::string::npos ||
              s.back().message.find("ffmpeg") != std::string::npos)
      << s.back().message;
}

TEST_F(NarrationFaults, SourceDeletedDuringClippingFailsTheTask) {
  auto id = submit(false);
  auto s = waitForEnd(id, [&](const Stage& stage) {
    if (stage.status == "EDITING") fs::remove(work->path() / "film.mp4");
  });
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back().status, "FAIL");
  EXPECT_FALSE(s.back().message.empty());
  EXPECT_TRUE(eventually([] { return ffmpegChildren().empty(); }));
  EXPECT_FALSE(fs::exists(work->path() / "output/样片.mp4"));
}

TEST_F(NarrationFaults, FullDiskDuringCompositionFailsTheTaskWithAMessage) {
  std::optional<FileSizeLimit> full;
  auto id = submit(false);
  auto s = waitForEnd(id, [&](const Stage& stage) {
    if (stage.status == "EDITING" && !full) full.emplace(64 * 1024);
  });
  full.reset();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back().status, "FAIL");
  EXPECT_FALSE(s.back().message.empty());
  EXPECT_TRUE(eventually([] { return ffmpegChildren().empty(); }));
  // Nothing half-written under the finished name.
  EXPECT_FALSE(fs::exists(work->path() / "output/样片.mp4"));
}

TEST_F(NarrationFaults, PushChannelDroppedMidTaskReconnectsAndTheTaskFinishes) {
  auto id = submit(false);
  bool dropped = false;
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& stage : stages(id)) {
          if (stage.status == "EDITING" && !dropped) {
            dropped = true;
            application->socket().Disconnect(false);  // as a lost connection does: reconnect later
          }
        }
        return dropped;
      },
      std::chrono::seconds(120)));
  EXPECT_TRUE(eventually([&] { return cloudStatus(id) == "SUCCESS"; }, std::chrono::seconds(150)));
  EXPECT_TRUE(eventually([&] { return application->socket().IsConnected(); }));
}

TEST_F(NarrationFaults, CloudGoneMidTaskIsReportedAndTheTaskDoesNotHang) {
  auto id = submit(false);
  bool gone = false;
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& stage : stages(id)) {
          if (stage.status == "EDITING" && !gone) {
            gone = true;
            cloud.reset();
          }
        }
        return gone;
      },
      std::chrono::seconds(120)));
  // The next status report cannot reach the cloud: the user is told, and the task's tools finish.
  EXPECT_TRUE(
      eventually([&] { return anyContains(messagesOf(*page), "反馈视频剪辑状态失败"); }, std::chrono::seconds(150)));
  EXPECT_TRUE(eventually([] { return ffmpegChildren().empty(); }, std::chrono::seconds(150)));
}

}  // namespace mireval::test
