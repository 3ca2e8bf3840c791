/*
 * Covers the way of a font from its download to its registration, in three layers. FontsTest lets
 * Fonts fetch from a local resource server and install through FakeFontSystem, so each outcome can
 * be scripted. InstallFontTest calls installFontToSystem with a scripted registration command, and
 * with fontconfig where a real font is present. The last test starts real programs to check the
 * time limit both layers rely on for hanging commands.
 */
#include <filesystem>

#include "desktop/font_install.hpp"
#include "desktop/fonts.hpp"
#include "desktop_fixture.hpp"
#include "resource/resource_server.hpp"
#include "support/latch.hpp"
#include "support/log_capture.hpp"

namespace mireval::desktop {
namespace {

namespace fs = std::filesystem;

// Scripted system: what is installed, what installing and the guide answer, and what was asked.
class FakeFontSystem : public FontSystem {
 public:
  // A fresh fake reports the font as not installed, and its default Status values stand for
  // success, so a test sets just the answers that differ.
  bool installed{false};
  bool hang{false};
  Status installResult;
  Status guideResult;
  std::string systemDir;
  // These are atomic because a hanging install is still blocked on another thread when the caller
  // has given up waiting and the test reads the counts.
  std::atomic<int> installs{0}, guides{0};
  test::Latch released{1};

  Result<std::string> systemFontPath(const std::string& name) override { return systemDir + "/" + name; }
  bool isFontInstalledInSystem(const std::string&) override { return installed; }
  Status installFontToSystem(const std::string&, const std::string&) override {
    ++installs;
    // The call is counted before it blocks, so the count is already right when the wait times out.
    if (hang) released.wait();
    return installResult;
  }
  Status ShowFontInstallGuide(const std::string&) override {
    ++guides;
    return guideResult;
  }
};

// The resource server has to be started before url() is used, since port 0 lets the system pick a
// free port that is known only then.
class FontsTest : public test_support::PrivateDesktop {
 protected:
  FontsTest() {
    test::writeFile(work_ / "public/good.ttf", "font bytes");
    EXPECT_TRUE(server_.start());
    fake_->systemDir = (work_ / "system-fonts").string();
    fs::create_directories(fake_->systemDir);
  }
  ~FontsTest() override {
    // Lets go of an install that is still blocked when a test ends early. The latch has a single
    // count, so it is lowered only if the test has not done so already.
    if (!fake_->released.try_wait()) fake_->released.count_down();
  }

  // The resource server stands in for the font host; it serves only with this run's key.
  std::string url(const std::string& name) const {
    return fmt::format("http://127.0.0.1:{}/public/{}?key={}", server_.port(), name, resource::runKey());
  }
  // Each call builds a new Fonts around the current fake_, so replacing fake_ takes effect with
  // the next call. The default wait of 5 seconds is far longer than an unblocked fake needs.
  Fonts fonts(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    return Fonts{FontsOptions{.system = fake_, .installWait = wait}};
  }

  resource::ResourceServer server_{resource::ResourceServerOptions{.port = 0, .publicDir = work_.path() / "public"}};
  std::shared_ptr<FakeFontSystem> fake_ = std::make_shared<FakeFontSystem>();
};

TEST_F(FontsTest, RefusesNamesThatAreNotPlainFileNames) {
  // The names cover an empty one, the two dot folders, both kinds of slash and a drive prefix. The
  // URL is a working one, so the name alone can be the reason for the refusal.
  for (const char* name : {"", ".", "..", "../evil.ttf", "a/b.ttf", "a\\b.ttf", "C:evil.ttf"}) {
    auto r = fonts().DownloadAndInstallFont(name, url("good.ttf"), false);
    EXPECT_FALSE(r) << name;
  }
  // The name is checked before anything is written: not even the fonts folder has been created.
  EXPECT_FALSE(fs::exists(work_ / "fonts"));
}

TEST_F(FontsTest, DownloadsIntoFontsAndNeverAgain) {
  ASSERT_TRUE(fonts().DownloadAndInstallFont("good.ttf", url("good.ttf"), false));
  EXPECT_EQ(test::readFile(work_ / "fonts/good.ttf"), "font bytes");
  // Present already: no network (this address answers nothing).
  EXPECT_TRUE(fonts().DownloadAndInstallFont("good.ttf", "http://127.0.0.1:1/none", false));
  // The last argument was false, so the font was fetched without any attempt to install it.
  EXPECT_EQ(fake_->installs, 0);
}

TEST_F(FontsTest, ARefusedDownloadLeavesNoFile) {
  auto r = fonts().DownloadAndInstallFont("missing.ttf", url("missing.ttf"), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "下载字体文件失败: 下载失败，状态码：404");
  // The failure is kept in two layers: the outer message is its own prefix followed by the message
  // of its cause.
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_EQ(r.error().cause()->message(), "下载失败，状态码：404");
  // is_empty throws for a missing path, so this also shows that the folder was created and that
  // nothing, not even a partial file, was left in it.
  EXPECT_TRUE(fs::is_empty(work_ / "fonts"));
  EXPECT_FALSE(DownloadFile("http://127.0.0.1:1/x", (work_ / "fonts/x.ttf").string()));
  EXPECT_TRUE(fs::is_empty(work_ / "fonts"));
}

TEST_F(FontsTest, InstallationOutcomes) {
  struct Case {
    const char* name;
    bool installed, hang, systemFileAppears;
    Status install, guide;
    std::string error;  // "" = success
    int guides;
  };
  const Case cases[] = {
      {"already installed", true, false, false, {}, {}, "", 0},
      {"installed", false, false, false, {}, {}, "", 0},
      {"no rights",
       false,
       false,
       false,
       fail(errors::make("权限不足，无法复制")),
       {},
       "安装字体需要管理员权限: 权限不足，无法复制",
       0},
      {"failed, guide opened",
       false,
       false,
       false,
       fail(errors::make("坏了")),
       {},
       "系统级安装字体失败，已打开手动安装向导: 坏了",
       1},
      {"failed, guide failed", false, false, false, fail(errors::make("坏了")), fail(errors::make("无查看器")),
       "字体安装失败：系统级安装错误 - 坏了；手动安装错误 - 无查看器", 1},
      {"timed out, file copied", false, true, true, {}, {}, "", 0},
      {"timed out, guide opened", false, true, false, {}, {}, "字体安装操作超时，已打开手动安装向导", 1},
      {"timed out, guide failed",
       false,
       true,
       false,
       {},
       fail(errors::make("无查看器")),
       "字体安装超时，且手动安装失败: 无查看器",
       1},
  };
  // The font is already in place, so the empty URL below is never fetched and the cases differ
  // only in how the installation goes.
  test::writeFile(work_ / "fonts/good.ttf", "font bytes");
  for (const auto& c : cases) {
    // Every case gets its own fake: the counts start at zero, and the latch can be opened just
    // once. Shared ownership keeps an earlier fake alive for an install that is still returning
    // from it.
    fake_ = std::make_shared<FakeFontSystem>();
    fake_->systemDir = (work_ / "system-fonts").string();
    fs::remove_all(fake_->systemDir);
    fs::create_directories(fake_->systemDir);
    // Plays an install that copied the file and then hung. After the time-out the file is found in
    // the system folder, and the font counts as installed without opening the guide.
    if (c.systemFileAppears) test::writeFile(fake_->systemDir + "/good.ttf", "copied");
    fake_->installed = c.installed;
    fake_->hang = c.hang;
    fake_->installResult = c.install;
    fake_->guideResult = c.guide;
    // A hanging case waits only 50 ms so that it times out quickly; the others get 5 seconds and
    // should never come near it.
    auto r = fonts(std::chrono::milliseconds(c.hang ? 50 : 5000)).DownloadAndInstallFont("good.ttf", "", true);
    EXPECT_EQ(r ? "" : r.error().message(), c.error) << c.name;
    EXPECT_EQ(fake_->guides, c.guides) << c.name;
    EXPECT_EQ(fake_->installs, c.installed ? 0 : 1) << c.name;
    // Opened only after the checks, so a hanging install stays blocked until the result and the
    // counts have been read, and can then finish.
    fake_->released.count_down();
  }
}

class InstallFontTest : public test_support::PrivateDesktop {
 protected:
  InstallFontTest() { test::writeFile(local_, "font"); }

  // A registration command that answers with a scripted outcome (and may remove the copied file).
  TimedRunner answer(process::Outcome outcome, bool removeCopy = false) {
    // The outcome is captured by value, but the arguments and the limit are stored through this,
    // so the runner must not outlive the test object.
    return [this, outcome, removeCopy](const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
      seenArgv_ = argv;
      seenLimit_ = limit;
      if (removeCopy) fs::remove(system_);
      return Result<process::Outcome>{outcome};
    };
  }

  std::string local_ = (work_ / "fonts/f.ttf").string();
  std::string system_ = (work_ / "home/.local/share/fonts/f.ttf").string();
  std::vector<std::string> seenArgv_;
  std::chrono::milliseconds seenLimit_{0};
};

TEST_F(InstallFontTest, RegistrationProblemsThatLeaveTheFontUsableCountAsSuccess) {
  struct Case {
    const char* name;
    process::Outcome outcome;
    bool removeCopy;
    std::string error;
  };
  // A failed registration is forgiven as long as the copied file is still there. The last case
  // shows the exception: output that says access is denied is an error even though the file is
  // present.
  const Case cases[] = {
      {"registered", {.exitCode = 0}, false, ""},
      {"hung and killed", {.exitCode = -1, .signal = 9, .timedOut = true}, false, ""},
      {"reports a time-out", {.exitCode = 0 + 1, .output = "字体安装超时"}, false, ""},
      {"failed, file present", {.exitCode = 1, .output = "x"}, false, ""},
      {"failed, file gone", {.exitCode = 1, .output = "x"}, true, "注册字体到系统失败: exit status 1, 输出: x"},
      {"access denied",
       {.exitCode = 1, .output = "Access is denied"},
       false,
       "安装字体需要管理员权限: exit status 1, 错误信息: Access is denied"},
  };
  for (const auto& c : cases) {
    // The file is copied anew in each round, so the copy removed by the "file gone" case is back
    // for the one after it.
    auto r = installFontToSystem(local_, system_, {"register", "f.ttf"}, answer(c.outcome, c.removeCopy));
    EXPECT_EQ(r ? "" : r.error().message(), c.error) << c.name;
    EXPECT_EQ(seenArgv_, (std::vector<std::string>{"register", "f.ttf"}));
    EXPECT_EQ(seenLimit_, std::chrono::seconds(15));
  }
}

TEST_F(InstallFontTest, ACopyFailureIsReportedBeforeAnyRegistration) {
  auto r = installFontToSystem((work_ / "none.ttf").string(), system_, {"register"}, answer({.exitCode = 0}));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("复制字体文件失败: open "));
  // The argument list is filled by the runner alone, so an empty one proves that no registration
  // command was started.
  EXPECT_TRUE(seenArgv_.empty());
}

TEST_F(InstallFontTest, LinuxInstallsIntoTheUserFontFolderWithFontconfig) {
  const fs::path font = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  if (!fs::exists(font)) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
  // copy_file does not create folders. This works because the constructor has already written a
  // file into fonts.
  fs::copy_file(font, work_ / "fonts/wqy-microhei.ttc");
  auto system = makeSystemFontSystem(opener_);
  auto target = system->systemFontPath("wqy-microhei.ttc");
  ASSERT_TRUE(target);
  EXPECT_EQ(*target, (work_ / "home/.local/share/fonts/wqy-microhei.ttc").string());
  ASSERT_TRUE(system->installFontToSystem((work_ / "fonts/wqy-microhei.ttc").string(), *target));
  EXPECT_TRUE(fs::exists(*target));
  EXPECT_TRUE(system->isFontInstalledInSystem("wqy-microhei.ttc"));

  // The missing font has to be refused before the opener starts, so the record read below comes
  // from the second call.
  EXPECT_EQ(system->ShowFontInstallGuide((work_ / "fonts/none.ttf").string()).error().message(),
            "字体文件不存在: " + (work_ / "fonts/none.ttf").string());
  ASSERT_TRUE(system->ShowFontInstallGuide((work_ / "fonts/wqy-microhei.ttc").string()));
  EXPECT_EQ(waitForOpened(), std::vector<std::string>{(work_ / "fonts/wqy-microhei.ttc").string()});
}

TEST(RunWithTimeLimitTest, KillsAProgramThatOverrunsItsLimit) {
  auto started = std::chrono::steady_clock::now();
  auto r = runWithTimeLimit({"sleep", "10"}, std::chrono::milliseconds(100));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->timedOut);
  // The bound lies well below the 10 seconds of the sleep, yet far above the 100 ms limit, so a
  // slow machine does not fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  auto quick = runWithTimeLimit({"true"}, std::chrono::seconds(5));
  ASSERT_TRUE(quick);
  EXPECT_TRUE(quick->succeeded());
}

}  // namespace
}  // namespace mireval::desktop
