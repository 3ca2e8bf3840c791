#include <sys/stat.h>

#include "base/crypto.hpp"
#include "desktop/bind_desktop.hpp"
#include "desktop/desktop.hpp"
#include "desktop/startup.hpp"
#include "desktop/updater.hpp"
#include "desktop_fixture.hpp"
#include "shell/recording_context.hpp"
#include "support/log_capture.hpp"

namespace mireval::desktop {
namespace {

namespace fs = std::filesystem;

// The base class is built first, so opener_ already names the recording script when desktop_
// copies it into its options. The notifier and the shell are declared before desktop_ because its
// initialiser and the constructor body use them.
class DesktopTest : public test_support::PrivateDesktop {
 protected:
  DesktopTest() {
    desktop_.Start(shell_);
    bindDesktop(bindings_, desktop_);
  }

  // The arguments are a JSON list in the order of the method's parameters. A failure comes back in
  // the Result, so a test can read its message.
  Result<json::OrderedJson> call(const char* method, json::Json args) { return bindings_.call("Core", method, args); }

  std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
  std::shared_ptr<shell::RecordingContext> shell_ = std::make_shared<shell::RecordingContext>();
  // The quit delay is cut to 50 ms, which lets tests wait for a quit, or wait past the moment one
  // would have come.
  Desktop desktop_{
      DesktopOptions{.notifier = notifier_, .opener = opener_, .quitDelay = std::chrono::milliseconds(50)}};
  Bindings bindings_;
};

TEST_F(DesktopTest, UpdaterSwapAtStart) {
  struct Case {
    bool temp, old;
    std::string expected;  // content of update afterwards, "" = absent
    bool tempLeft;
  };
  const Case cases[] = {
      {true, false, "new", false},
      {true, true, "new", false},
      {false, true, "old", false},
      {false, false, "", false},
  };
  // Both files are removed first, since each case starts from its own mix of the two. Removing a
  // file that is absent is no error. A waiting update.temp wins over an existing update and is
  // gone afterwards; without one, update stays as it was.
  for (const auto& c : cases) {
    fs::remove("update");
    fs::remove("update.temp");
    if (c.temp) test::writeFile(work_ / "update.temp", "new");
    if (c.old) test::writeFile(work_ / "update", "old");
    handleUpdateTempFile();
    EXPECT_EQ(fs::exists("update") ? test::readFile("update") : "", c.expected);
    EXPECT_EQ(fs::exists("update.temp"), c.tempLeft);
  }
}

TEST_F(DesktopTest, RunUpdateProgramRefusesEmptyListsAndAMissingUpdater) {
  EXPECT_EQ(call("RunUpdateProgram", {"[]"}).error().message(), "没有更新文件");
  EXPECT_EQ(call("RunUpdateProgram", {""}).error().message(), "没有更新文件");
  // The list is valid here, so the next check is reached: the updater is looked for as "update" in
  // the working directory, and the message carries the full path.
  EXPECT_EQ(call("RunUpdateProgram", {R"(["a"])"}).error().message(),
            "更新程序不存在: " + (fs::current_path() / "update").string());
  // Waits twice the 50 ms quit delay, so a quit scheduled by one of the refused calls would have
  // been noted by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(shell_->quitRequested());
}

TEST_F(DesktopTest, RunUpdateProgramStartsTheUpdaterWithOneBase64ArgumentThenQuits) {
  const std::string record = (work_ / "updater-args").string();
  test::writeFile(work_ / "update", "#!/bin/sh\n{ pwd; printf '%s\\n' \"$#\" \"$@\"; } > '" + record + ".tmp' && mv '" +
                                        record + ".tmp' '" + record + "'\n");
  ::chmod("update", 0755);
  const std::string files = R"([{"name":"mireval","url":"http://127.0.0.1/x"}])";
  ASSERT_TRUE(call("RunUpdateProgram", {files}));
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The "1" is the argument count: the whole JSON list has to arrive as a single base64 argument,
  // with the updater started in the working directory.
  EXPECT_EQ(test::readFile(record), fs::current_path().string() + "\n1\n" + crypto::base64Encode(files) + "\n");
  // The quit comes only after its delay, so it is awaited separately, for up to 200 steps of 10
  // ms, or 2 seconds.
  for (int i = 0; i < 200 && !shell_->quitRequested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(shell_->quitRequested());
}

TEST_F(DesktopTest, InstallAppxPackageWithAMissingPackageRunsNothing) {
  auto r = call("InstallAppxPackage", {"HEVC\\HEVC VideoExtension_2.1.41.0.AppxBundle"});
  // A backslash is an ordinary character in a Linux file name, so the argument is appended whole
  // and not split into folders.
  EXPECT_EQ(r.error().message(),
            "安装包文件不存在: " + (fs::current_path() / "HEVC\\HEVC VideoExtension_2.1.41.0.AppxBundle").string());
}

TEST_F(DesktopTest, OpenFileHandsTheExactPathToTheOpener) {
  // The name is full of characters a shell would act on. It has to arrive as exactly one unchanged
  // argument, which would fail if the path passed through a shell command line.
  const std::string path = (work_ / "a & b 'c' \"d\" $(x) 剪辑.mp4").string();
  test::writeFile(path, "v");
  ASSERT_TRUE(call("OpenFile", {path}));
  EXPECT_EQ(waitForOpened(), std::vector<std::string>{path});
}

// xdg-open would read "--help" as its own option: a relative name reaches it as an absolute path.
TEST_F(DesktopTest, OpenFileHandsADashNamedFileAsAnAbsolutePath) {
  test::writeFile(work_ / "--help", "v");
  ASSERT_TRUE(call("OpenFile", {"--help"}));
  EXPECT_EQ(waitForOpened(), std::vector<std::string>{(fs::current_path() / "--help").string()});
}

TEST_F(DesktopTest, OpenFilePathWithoutAFileManagerOpensTheFolder) {
  // The fixture's session bus address leads nowhere, so no file manager can be asked to select the
  // file and the folder that holds it is opened instead.
  const std::string path = (work_ / "out dir" / "v.mp4").string();
  test::writeFile(path, "v");
  ASSERT_TRUE(call("OpenFilePath", {path}));
  EXPECT_EQ(waitForOpened(), std::vector<std::string>{(work_ / "out dir").string()});
}

TEST_F(DesktopTest, OpeningAMissingPathFails) {
  const std::string missing = (work_ / "missing.mp4").string();
  for (const char* method : {"OpenFile", "OpenFilePath"}) {
    EXPECT_EQ(call(method, {missing}).error().message(), "文件路径不存在: " + missing) << method;
  }
}

TEST_F(DesktopTest, CopyFileToDesktopOverwritesTheDesktopCopy) {
  test::writeFile(work_ / "home/Desktop/clip.mp4", "old");
  test::writeFile(work_ / "out/clip.mp4", "new content");
  ASSERT_TRUE(call("CopyFileToDesktop", {(work_ / "out/clip.mp4").string()}));
  EXPECT_EQ(test::readFile(work_ / "home/Desktop/clip.mp4"), "new content");
  EXPECT_FALSE(call("CopyFileToDesktop", {(work_ / "out/none.mp4").string()}));
}

TEST_F(DesktopTest, CopyFileCreatesWith0666BeforeTheMaskAndReportsRefusals) {
  test::writeFile(work_ / "src.bin", "bytes");
  // The mask belongs to the whole process, so it is set here to make the result predictable: 0666
  // without the bits of 022 leaves 0644, read and write for the owner and read for the others.
  auto old = ::umask(022);
  ASSERT_TRUE(platform::CopyFile((work_ / "src.bin").string(), (work_ / "dst.bin").string()));
  ::umask(old);
  EXPECT_EQ(fs::status(work_ / "dst.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(test::readFile(work_ / "dst.bin"), "bytes");
  auto missing = platform::CopyFile((work_ / "none").string(), (work_ / "x").string());
  EXPECT_EQ(missing.error().message(), "open " + (work_ / "none").string() + ": No such file or directory");
}

TEST_F(DesktopTest, DeleteFileRemovesFoldersAndIgnoresFailures) {
  test::writeFile(work_ / "temp/a/b.txt", "x");
  EXPECT_TRUE(call("DeleteFile", {(work_ / "temp").string()}));
  EXPECT_FALSE(fs::exists(work_ / "temp"));
  // The folder is already gone by now, and deleting it again still counts as success.
  EXPECT_TRUE(call("DeleteFile", {(work_ / "temp").string()}));
}

// The page deletes what the program wrote; any other path on the machine is refused and stays.
TEST_F(DesktopTest, DeleteFileStaysInsideTheFoldersTheProgramWrites) {
  test::TempDir elsewhere;
  test::writeFile(elsewhere.path() / "keep.txt", "x");
  test::writeFile(work_ / "zv/config.yaml", "x");
  fs::create_directories(work_ / "output");
  // The link lies inside an allowed folder but leads out of it. A check on the text of the path
  // alone would let output/link/keep.txt through, so the real location has to decide.
  fs::create_symlink(elsewhere.path(), work_ / "output/link");
  struct Case {
    std::string path;
    fs::path lies;  // what the path names
    bool deleted;
  } cases[] = {
      {(work_ / "output/v.mp4").string(), work_ / "output/v.mp4", true},
      {"temp/a/b.wav", work_ / "temp/a/b.wav", true},
      {(work_ / "assets/my/voice.mp3").string(), work_ / "assets/my/voice.mp3", true},
      {(elsewhere.path() / "keep.txt").string(), elsewhere.path() / "keep.txt", false},
      {(work_ / "output/../zv/config.yaml").string(), work_ / "zv/config.yaml", false},
      {"zv/config.yaml", work_ / "zv/config.yaml", false},
      {(work_ / "output/link/keep.txt").string(), elsewhere.path() / "keep.txt", false},
      {(work_ / "outputs.txt").string(), work_ / "outputs.txt", false},
      {work_.path().string(), work_ / "zv/config.yaml", false},
  };
  // This name merely begins with "output". It has to be refused, so folders must be compared by
  // whole path parts and not as a string prefix.
  test::writeFile(work_ / "outputs.txt", "x");
  for (const auto& c : cases) {
    // A file meant to be deleted is created just before the call, so its absence afterwards proves
    // the deletion. The refused ones already exist and have to survive.
    if (c.deleted) test::writeFile(c.lies, "x");
    auto done = desktop_.DeleteFile(c.path);
    EXPECT_EQ(done.has_value(), c.deleted) << c.path;
    EXPECT_EQ(fs::exists(c.lies), !c.deleted) << c.path;
    if (!done) {
      EXPECT_NE(done.error().message().find(c.path), std::string::npos) << done.error().message();
    }
  }
}

TEST_F(DesktopTest, ReadFileReachesThePageAsBase64) {
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end. The byte 0xff is not valid UTF-8, so the content could not travel as JSON text without an
  // encoding.
  test::writeFile(work_ / "k.bin", std::string{"\0\xff\x01", 3});
  EXPECT_EQ(*call("ReadFile", {(work_ / "k.bin").string()}), crypto::base64Encode(std::string{"\0\xff\x01", 3}));
  EXPECT_FALSE(call("ReadFile", {(work_ / "none.bin").string()}));
}

TEST_F(DesktopTest, DialogsAndMessagesGoThroughTheShellAndTheNotifier) {
  shell_->scriptDialog({"/v/a.mp3"});
  // The nested braces build a list with one object, whose Filters entry is again a list with one
  // object. The scripted answer above has to be in place before this call.
  EXPECT_EQ(*call("OpenFileDialog", {{{"Filters", {{{"Pattern", "*.mp3;*.wav"}}}}}}), "/v/a.mp3");
  ASSERT_EQ(shell_->dialogRequests().size(), 1u);
  EXPECT_EQ(shell_->dialogRequests()[0].Filters.at(0).Pattern, "*.mp3;*.wav");
  shell_->scriptDialog({"/v/a.mp4", "/v/b.mp4"});
  EXPECT_EQ(*call("OpenMultipleFilesDialog", {json::Json::object()}), json::OrderedJson({"/v/a.mp4", "/v/b.mp4"}));

  ASSERT_TRUE(call("ShowMessage", {"标题", "内容"}));
  ASSERT_EQ(notifier_->shown().size(), 1u);
  EXPECT_EQ(notifier_->shown()[0].title, "标题");
  EXPECT_EQ(notifier_->shown()[0].message, "内容");
}

TEST_F(DesktopTest, StartupCreatesTheLauncherOnce) {
  test::LogCapture logs;
  checkAndCreateDesktopShortcut();
  const auto launcher = work_ / "home/.local/share/applications/Mireval.desktop";
  ASSERT_TRUE(fs::exists(launcher));
  auto executable = platform::executablePath();
  ASSERT_TRUE(executable);
  EXPECT_NE(test::readFile(launcher).find("Exec=\"" + *executable + "\"\n"), std::string::npos);
  EXPECT_TRUE(logs.contains("成功创建桌面快捷方式"));
  EXPECT_TRUE(platform::CheckDesktopShortcutExists("Mireval"));

  // The content is replaced by a marker, so a second run that wrote the launcher again would be
  // noticed.
  test::writeFile(launcher, "kept");
  checkAndCreateDesktopShortcut();
  EXPECT_EQ(test::readFile(launcher), "kept");
}

TEST(SystemNotifierTest, WithoutANotificationServiceItFailsQuietly) {
  test::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mireval-test-bus"};
  // This test has no fixture, so it cuts off the desktop itself: the bus address names a socket
  // that does not exist, and DISPLAY is unset. The notifier must then return a failure.
  test::ScopedEnv display{"DISPLAY", nullptr};
  auto notifier = platform::makeSystemNotifier();
  EXPECT_FALSE(notifier->notify("资源服务启动失败", "请确认软件是否被重复打开"));
}

}  // namespace
}  // namespace mireval::desktop
