/*
 * Tests the import of a video as a material: compress it, upload picture and sound, then submit
 * the files for parsing. The fixture builds a MaterialImport on the cloud fixture's API client and
 * event channel, and the tests compare three views of a run: the returned result, the "parseVideo"
 * events on the recorded page, and the material as the cloud stores it. Injected upload failures
 * either stretch an import, so that a second call or a cancellation can meet it midway, or make it
 * fail. Several tests also check that no temporary file is left.
 */
#include <atomic>
#include <map>
#include <chrono>
#include <thread>

#include "cloud_fixture.hpp"
#include "materials/material_import.hpp"
#include "support/media_fixtures.hpp"

namespace mireval::materials::test {
namespace {

// One step event as the page sees it. In the expected sequences status 1 marks a running step, 2
// success and 3 failure. The defaulted comparison lets whole vectors of steps be compared.
struct Step {
  int status;
  std::string msg;
  bool operator==(const Step&) const = default;
};

class MaterialImportTest : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    // The base SetUp has to run first, since `api` and `events` are used here. The lambda reads
    // `loggedIn` when it is called, so a test can log out after the importer has been built.
    importer = std::make_unique<MaterialImport>(
        *api, events, [this] { return loggedIn; }, appContext);
  }

  std::string video(const std::string& name, VideoShape shape) {
    makeVideo(work.path() / name, shape);
    return (work.path() / name).string();
  }

  // The "parseVideo" events of one material that start or end a step, in order.
  std::vector<Step> steps(int64_t id) const {
    std::vector<Step> out;
    for (const auto& e : page->events("parseVideo")) {
      // Events with a "percent" report progress inside a step. Their number varies from run to
      // run, so they are left out here and collected by percents().
      if (e.args[0]["id"] == id && !e.args[0].contains("percent")) {
        out.push_back({e.args[0]["status"].get<int>(), e.args[0]["msg"].get<std::string>()});
      }
    }
    return out;
  }

  // The percentages reported within each step of one material, by the step's text.
  std::map<std::string, std::vector<int>> percents(int64_t id) const {
    std::map<std::string, std::vector<int>> out;
    for (const auto& e : page->events("parseVideo")) {
      if (e.args[0]["id"] == id && e.args[0].contains("percent")) {
        out[e.args[0]["msg"].get<std::string>()].push_back(e.args[0]["percent"].get<int>());
      }
    }
    return out;
  }

  bool loggedIn{true};
  ContextPtr appContext = Context::create();
  std::unique_ptr<MaterialImport> importer;
};

const VideoShape kSmall{.width = 64, .height = 48, .fps = 10, .seconds = 3};

TEST_F(MaterialImportTest, ImportUploadsPictureAndSoundAndSubmitsTheMaterial) {
  auto path = video("film.mp4", kSmall);
  int64_t id = addMaterial(path);
  auto imported = importer->ParseVideo(id, path, "ignored");
  ASSERT_TRUE(imported) << imported.error().message();
  // The full sequence, so an additional, missing or reordered step fails the test.
  EXPECT_EQ(steps(id), (std::vector<Step>{{1, "视频分析中"},
                                          {1, "上传视频文件中"},
                                          {1, "上传音频文件中"},
                                          {1, "文件状态正常，提交解析"},
                                          {2, "上传成功"}}));
  // Compressing and both uploads tell how far they have come: rising figures that end at 100.
  auto figures = percents(id);
  for (const char* step : {"视频分析中", "上传视频文件中", "上传音频文件中"}) {
    const auto& p = figures[step];
    ASSERT_FALSE(p.empty()) << step;
    // Strictly rising: a percentage sent twice in a row fails as well.
    for (std::size_t i = 1; i < p.size(); ++i) EXPECT_GT(p[i], p[i - 1]) << step;
    EXPECT_GE(p.front(), 0) << step;
    EXPECT_EQ(p.back(), 100) << step;
  }
  json::Json stored = material(id);
  EXPECT_NE(stored["parsestatus"], 0);  // parsing, or already parsed
  EXPECT_DOUBLE_EQ(stored["duration"].get<double>(), 3);
  // "parsedata" is a string that itself contains JSON, so it needs a second parse.
  json::Json files = json::Json::parse(stored["parsedata"].get<std::string>());
  EXPECT_EQ(files["video_files"].size(), 1u);
  EXPECT_EQ(files["audio_file"].size(), 1u);
  EXPECT_TRUE(files["audio_file"][0]["url"].get<std::string>().ends_with(".mp3"));
  EXPECT_TRUE(tempEntries().empty());
}

TEST_F(MaterialImportTest, ASilentVideoSubmitsNoSound) {
  // A sample rate of 0 makes a film without a sound stream.
  auto path = video("silent.mp4", {.width = 64, .height = 48, .fps = 10, .seconds = 2.6, .sampleRate = 0});
  int64_t id = addMaterial(path);
  ASSERT_TRUE(importer->ParseVideo(id, path, ""));
  json::Json files = json::Json::parse(material(id)["parsedata"].get<std::string>());
  // No sound is submitted as null, not as an empty list.
  EXPECT_TRUE(files["audio_file"].is_null());
  EXPECT_EQ(material(id)["duration"], 3);  // 2.6 s rounds to the nearest whole second
  for (const auto& s : steps(id)) EXPECT_NE(s.msg, "上传音频文件中");
}

TEST_F(MaterialImportTest, LongSourcesAreCompressedInPiecesOfThreeMinutes) {
  // One second more than a piece holds: 181 s splits into 180 s and 1 s. The tiny picture and low
  // frame rate keep the film cheap to make.
  auto path = video("long.mp4", {.width = 32, .height = 32, .fps = 2, .seconds = 181, .sampleRate = 0});
  auto pieces = importer->compressVideo(appContext, path, 181);
  ASSERT_TRUE(pieces) << pieces.error().message();
  ASSERT_EQ(pieces->size(), 2u);
  EXPECT_NEAR(durationOf((*pieces)[0]), 180, 1);
  EXPECT_NEAR(durationOf((*pieces)[1]), 1, 1);
  EXPECT_EQ(streamKinds((*pieces)[0]), std::vector<std::string>{"video"});
  // The source has 2 frames a second and the piece has 3, so compression sets its own rate.
  EXPECT_EQ(streamField((*pieces)[0], "v:0", "r_frame_rate"), "3/1");
  // The pieces belong to the caller of compressVideo, which has to delete them.
  for (const auto& p : *pieces) fs::remove(p);

  // The same 181 s file, announced as 180 s, gives one piece: the split follows the duration
  // passed in, and exactly 180 s still fits.
  auto whole = importer->compressVideo(appContext, path, 180);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), 1u);
}

TEST_F(MaterialImportTest, RefusalsBeforeTheImportStarts) {
  auto missing = (work.path() / "missing.mp4").string();
  // Each refusal uses its own id, because the page keeps the events of the whole test and steps()
  // separates them by id.
  auto refused = importer->ParseVideo(7, missing, "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "文件不存在");
  EXPECT_EQ(steps(7), (std::vector<Step>{{3, "文件不存在"}}));

  // 2 × 3600 s + 1 s, just past the limit.
  auto tooLong = video("two-hours.mp4", {.width = 16, .height = 16, .fps = 1, .seconds = 7201, .sampleRate = 0});
  refused = importer->ParseVideo(8, tooLong, "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "视频时长不能超过2小时");
  EXPECT_EQ(steps(8), (std::vector<Step>{{3, "视频时长不能超过2小时"}}));

  auto notVideo = (work.path() / "notes.mp4").string();
  writeFile(notVideo, "not a video");
  EXPECT_FALSE(importer->ParseVideo(9, notVideo, ""));
  EXPECT_TRUE(steps(9).empty());  // a failed probe reports no event
  // A sound probe that cannot look is a failure, never "no sound" (the import would lose the sound).
  auto unreadable = importer->extractAudio(appContext, notVideo);
  ASSERT_FALSE(unreadable);
  // Only the start is compared, which leaves the exit code open.
  EXPECT_TRUE(unreadable.error().message().starts_with("检测音频流失败: exit status ")) << unreadable.error().message();

  loggedIn = false;
  auto path = video("film.mp4", kSmall);
  refused = importer->ParseVideo(10, path, "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "用户信息不存在，请先登录");
  // Being logged out is reported through the result alone, unlike the first two refusals, which
  // also send a status 3 event.
  EXPECT_TRUE(steps(10).empty());
  loggedIn = true;
  int64_t id = addMaterial(path);
  EXPECT_TRUE(importer->ParseVideo(id, path, ""));  // the refusal did not leave the import flag set
}

TEST_F(MaterialImportTest, ASecondImportWhileOneRunsIsRefusedAtOnce) {
  auto path = video("film.mp4", kSmall);
  int64_t first = addMaterial(path);
  failUploads(2, 503);  // holds the first import in its retry waits (1 s, then 2 s)
  // If an assertion below returns early, the jthread's destructor still joins, so the captured
  // locals and the fixture outlive the import.
  std::jthread running{[&] { EXPECT_TRUE(importer->ParseVideo(first, path, "")); }};
  ASSERT_TRUE(page->waitFor("parseVideo", 2));  // the first is uploading
  // A different id keeps the refused call's events apart from those of the running import.
  auto refused = importer->ParseVideo(first + 1, path, "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "上一条未解析完成");
  // The closing event of the first import can be relied on only after its thread has ended.
  running.join();
  EXPECT_TRUE(steps(first + 1).empty());
  EXPECT_EQ(steps(first).back(), (Step{2, "上传成功"}));
}

TEST_F(MaterialImportTest, AFailedUploadEndsTheImportAndLeavesTempClean) {
  auto path = video("film.mp4", kSmall);
  int64_t id = addMaterial(path);
  // One failure for each of the three attempts, so no retry can succeed.
  failUploads(3, 500);
  auto failed = importer->ParseVideo(id, path, "");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(
      failed.error().message().starts_with("上传视频文件失败：文件[0]上传失败: 发送请求失败: API请求失败，状态码: 500"))
      << failed.error().message();
  // The page gets the same text as the caller.
  EXPECT_EQ(steps(id).back(), (Step{3, failed.error().message()}));
  // Still 0: the material was not submitted for parsing.
  EXPECT_EQ(material(id)["parsestatus"], 0);
  EXPECT_TRUE(tempEntries().empty());
}

TEST_F(MaterialImportTest, CancellingTheApplicationStopsTheImportAndLeavesTempClean) {
  auto path = video("film.mp4", kSmall);
  int64_t id = addMaterial(path);
  // Enough failures to use up every attempt, so the upload cannot finish before the cancellation
  // arrives.
  failUploads(3, 503);
  std::atomic<std::chrono::steady_clock::rep> cancelledAt{0};
  std::jthread canceller{[&] {
    // The pause gives the upload time to fail and enter its retry wait. When the events do not
    // come, the cancellation follows anyway, so the import does not run on.
    if (page->waitFor("parseVideo", 2)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Taken before cancel(), so the measured time includes the cancellation itself. The raw tick
    // count is stored because this thread writes it and the test thread reads it.
    cancelledAt = std::chrono::steady_clock::now().time_since_epoch().count();
    appContext->cancel();
  }};
  auto failed = importer->ParseVideo(id, path, "");
  auto endedAt = std::chrono::steady_clock::now().time_since_epoch().count();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "上传视频文件失败：context canceled");
  // The retry wait (1 s, then 2 s) did not run out: the cancellation ended it.
  EXPECT_LT(std::chrono::steady_clock::duration(endedAt - cancelledAt.load()), std::chrono::milliseconds(900));
  EXPECT_TRUE(tempEntries().empty());
}

TEST_F(MaterialImportTest, SubmissionNeedsPictureFiles) {
  auto refused = importer->SubmitParse(1, 10, {}, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "上传文件为空");
  // The id is not registered, so the list passes the local check and the refusal comes from the
  // cloud.
  refused = importer->SubmitParse(424242, 10, {{.id = 1, .url = "x"}}, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "素材不存在");  // the cloud's own message
}

}  // namespace
}  // namespace mireval::materials::test
