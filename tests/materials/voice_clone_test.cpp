/*
 * Clones voices through the fixture's `api` and checks the returned entry, the refusal messages
 * and the total that the clone list reports afterwards. Recordings are tones generated in the work
 * folder, so a test decides their length itself. Refusals are matched by how their message starts,
 * which leaves the rest free to vary.
 */
#include "cloud_fixture.hpp"
#include "materials/voice_clone.hpp"
#include "support/media_fixtures.hpp"

namespace mireval::materials::test {
namespace {

class VoiceCloneTest : public CloudFixture {
 protected:
  std::string tone(double seconds) {
    auto path = work.path() / fmt::format("tone-{}.wav", seconds);
    makeTone(path, seconds, 440, 22050);
    return path.string();
  }
  Result<json::OrderedJson> clone(const std::string& path, const std::string& name) {
    return VoiceCloning{*api}.CloneVoice(path, name);
  }
};

TEST_F(VoiceCloneTest, RecordingsFromEightToTwentySecondsAreCloned) {
  // 8.0 and 20.0 are the limits themselves and count as inside; 7.9 and 20.5 in the refusal test
  // fall just outside.
  for (double seconds : {8.0, 20.0}) {
    auto path = tone(seconds);
    auto cloned = clone(path, "样本");
    ASSERT_TRUE(cloned) << seconds << ": " << cloned.error().message();
    EXPECT_EQ((*cloned)["name"], "样本");
    EXPECT_EQ((*cloned)["local_path"], path);
    EXPECT_FALSE((*cloned)["clone_file_name"].get<std::string>().empty());
  }
  EXPECT_EQ(call("/aigc/voice/clonelist", {{"page", 1}, {"size", 20}})["total"], 2);
}

TEST_F(VoiceCloneTest, RefusalsNameTheirReason) {
  auto shortTone = tone(7.9);
  auto notAudio = (work.path() / "notes.wav").string();
  writeFile(notAudio, "text");
  struct Case {
    std::string path, name, error;
  } cases[] = {
      {"", "n", "音频文件路径不能为空"},
      {shortTone, "", "音色名称不能为空"},
      {shortTone, "n", "音频时长7.9秒，必须在8-20秒之间"},
      {tone(20.5), "n", "音频时长20.5秒，必须在8-20秒之间"},
      {notAudio, "n", "获取音频时长失败: "},
  };
  // The 7.9 s tone with an empty name breaks two rules at once; expecting the name message shows
  // that the name is checked before the length.
  for (const auto& c : cases) {
    auto refused = clone(c.path, c.name);
    ASSERT_FALSE(refused) << c.error;
    EXPECT_TRUE(refused.error().message().starts_with(c.error)) << refused.error().message();
  }
  EXPECT_EQ(call("/aigc/voice/clonelist", json::Json::object())["total"], 0);
}

TEST_F(VoiceCloneTest, TheCloudsRefusalCarriesItsMessage) {
  ASSERT_TRUE(config::SetUserToken("logged-out"));
  // Nine seconds is an accepted length, so the refusal has to come from the call and not from the
  // length check.
  auto refused = clone(tone(9), "n");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("调用克隆接口失败: ")) << refused.error().message();
  EXPECT_GT(refused.error().message().size(), std::string("调用克隆接口失败: ").size());
}

}  // namespace
}  // namespace mireval::materials::test
