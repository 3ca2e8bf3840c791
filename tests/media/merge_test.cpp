/*
 * Runs MergeVideos on small generated films and checks which of its ways of joining it takes:
 * stream copy, re-encoding the sound only, or re-encoding everything. The choice is read from the
 * steps that the merge reports, which StepLog collects, and is then confirmed by probing the
 * output. The refusals, the duration check and the text of the concat list are tested beside it.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "media/concat_list.hpp"
#include "support/media_fixtures.hpp"
#include "media/merge.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

using Kinds = std::vector<std::string>;
using Events = std::vector<std::pair<int, std::string>>;

// The merge's steps in the order it reported them.
class StepLog {
 public:
  // The lock allows the merge to report from a thread other than the one that reads the steps.
  void add(int status, const std::string& message) {
    std::lock_guard lock{mutex_};
    steps_.emplace_back(status, message);
  }
  // Returns a copy made under the lock, so callers can compare or index it while holding nothing.
  Events events() const {
    std::lock_guard lock{mutex_};
    return steps_;
  }

 private:
  mutable std::mutex mutex_;
  Events steps_;
};

// The films are encoded once for the whole suite and only read by the tests. The working
// directory, the step log and the settings are new for each test, so no steps carry over.
class MergeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    test::makeVideo(path("a.mp4"), {.seconds = 3});
    test::makeVideo(path("b c.mp4"), {.seconds = 3, .pattern = "smptebars"});
    // Differs from a.mp4 in its sample rate alone, which is what should lead to the sound-only
    // way.
    test::makeVideo(path("48k.mp4"), {.seconds = 3, .sampleRate = 48000});
    test::makeVideo(path("small.mp4"), {.width = 160, .height = 120, .seconds = 2});
    test::makeVideo(path("mute1.mp4"), {.seconds = 1, .sampleRate = 0});
    test::makeVideo(path("mute2.mp4"), {.seconds = 1, .sampleRate = 0});
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string path(const std::string& name) { return (*dir_ / name).string(); }

  // Input names are resolved in the shared film directory, while the output is passed on as given.
  Status merge(const std::vector<std::string>& names, const std::string& output) {
    std::vector<std::string> inputs;
    for (const auto& n : names) inputs.push_back(path(n));
    return MergeVideos(
        settings_, [this](int s, const std::string& m) { steps_.add(s, m); }, inputs, output);
  }

  static inline test::TempDir* dir_{nullptr};
  test::WorkDir work_;
  StepLog steps_;
  config::Settings settings_;
};

TEST_F(MergeTest, EqualInputsAreJoinedByStreamCopy) {
  const std::string out = (work_ / "equal.mp4").string();
  ASSERT_TRUE(merge({"a.mp4", "b c.mp4"}, out));
  EXPECT_EQ(
      steps_.events(),
      (Events{{0, "开始合并 2 个视频文件"}, {2, "检测到所有视频参数一致，使用快速合并方式"}, {3, "合并视频成功！"}}));
  EXPECT_NEAR(test::durationOf(out), 6.0, 0.1);
  EXPECT_TRUE(std::filesystem::exists(work_ / "temp"));  // the list stays for the temp cleanup
}

// The 48 kHz film goes first on purpose: the result is still 44100 Hz stereo, so the rate is not
// taken from the first input.
TEST_F(MergeTest, DifferentSampleRatesReEncodeTheSoundOnly) {
  const std::string out = (work_ / "rates.mp4").string();
  ASSERT_TRUE(merge({"48k.mp4", "a.mp4"}, out));
  auto events = steps_.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], (std::pair<int, std::string>{2, "检测到仅音频参数不一致，使用音频重编码方式合并"}));
  EXPECT_EQ(events[2].first, 3);
  EXPECT_EQ(test::streamField(out, "a:0", "sample_rate"), "44100");
  EXPECT_EQ(test::streamField(out, "a:0", "channels"), "2");
}

// The first input sets the size: small.mp4 is 160x120, but the output keeps the 320x180 of a.mp4.
TEST_F(MergeTest, DifferentSizesReEncodeEverythingToTheFirstSize) {
  const std::string out = (work_ / "sizes.mp4").string();
  ASSERT_TRUE(merge({"a.mp4", "small.mp4"}, out));
  EXPECT_EQ(steps_.events().back(), (std::pair<int, std::string>{3, "合并完成！使用完整重编码方式"}));
  EXPECT_EQ(test::streamField(out, "v:0", "width"), "320");
  EXPECT_EQ(test::streamField(out, "v:0", "height"), "180");
  auto kinds = test::streamKinds(out);
  EXPECT_EQ(kinds.size(), 2u);
}

TEST_F(MergeTest, InputsWithoutSoundUseTheVideoOnlyReEncode) {
  auto compared = CompareVideosInfo({path("mute1.mp4"), path("mute2.mp4")});
  ASSERT_TRUE(compared);
  // Two films of the same shape do not count as matching when they carry no sound, so the merge
  // goes on to the full re-encode, which must then leave out any audio stream.
  EXPECT_FALSE(compared->AllMatch);
  EXPECT_FALSE(compared->OnlyAudioDiff);
  EXPECT_TRUE(compared->ResolutionsMatch);
  const std::string out = (work_ / "mute.mp4").string();
  ASSERT_TRUE(merge({"mute1.mp4", "mute2.mp4"}, out));
  EXPECT_EQ(steps_.events()[1], (std::pair<int, std::string>{2, "检测到视频不一致，使用完整重编码方式合并"}));
  EXPECT_EQ(test::streamKinds(out), Kinds{"video"});
}

TEST_F(MergeTest, RefusesAndReportsFailures) {
  auto one = merge({"a.mp4"}, "x.mp4");
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().message(), "至少需要2个视频文件才能合并");
  auto missing = merge({"a.mp4", "missing.mp4"}, "x.mp4");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("检测视频信息失败: 获取视频信息失败: "))
      << missing.error().message();
  // Only the second call left steps: a single input is refused before anything is reported.
  EXPECT_EQ(steps_.events(), (Events{{0, "开始合并 2 个视频文件"}, {-1, "检测视频信息失败"}}));

  // The file offered as the result is one 3 s film, while its two inputs add up to about 6 s. Only
  // "6." is compared, since encoded lengths vary in their decimals.
  auto mismatch = ValidateMergedVideo(path("a.mp4"), {path("a.mp4"), path("b c.mp4")});
  ASSERT_FALSE(mismatch);
  EXPECT_TRUE(mismatch.error().message().starts_with("合并后视频时長不符: 上步预计=6.")) << mismatch.error().message();
}

// A quote inside a path is written as '\'' : close the quoted part, add an escaped quote, open it
// again. ForwardSlashes turns the path's own backslashes round but leaves the one that belongs to
// this quoting. No paths give an empty text.
TEST(ConcatListTest, QuotesEveryPath) {
  EXPECT_EQ(concatListText({"D:\\v\\it's.mp4", "/a b/c.mp4"}, Separators::Keep),
            "file 'D:\\v\\it'\\''s.mp4'\nfile '/a b/c.mp4'\n");
  EXPECT_EQ(concatListText({"D:\\v\\it's.mp4"}, Separators::ForwardSlashes), "file 'D:/v/it'\\''s.mp4'\n");
  EXPECT_EQ(concatListText({}, Separators::Keep), "");
}

}  // namespace
}  // namespace mireval::media
