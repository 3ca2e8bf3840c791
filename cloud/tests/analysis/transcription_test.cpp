// Speech recognition for films without burnt-in subtitles, through a fake OpenAI-compatible server on
// loopback: what it answers becomes the dialogue; what goes wrong leaves the film without dialogue and
// says why, never with the key.
#include <gtest/gtest.h>

#include <cstdlib>

#include "analysis/film_analysis.hpp"
#include "analysis/generated_film.hpp"
#include "support/fake_openai_server.hpp"
#include "support/temp_dir.hpp"

namespace mireval::cloud::test {
namespace {

constexpr const char* kPath = "/v1/audio/transcriptions";
constexpr const char* kKey = "sk-transcription-secret";

// Each test gets its own server, folder and film. The key is handed over through an environment
// variable, which belongs to the whole process, so TearDown removes it again even when SetUp
// stopped early.
class TranscriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = FakeOpenAiServer::start();
    ASSERT_TRUE(started) << started.error().message();
    server_ = std::move(*started);
    ::setenv("MIREVAL_TEST_WHISPER_KEY", kKey, 1);
    // The film has a tone but no drawn lines: nothing can be read from the picture, so any
    // dialogue must come from the server's answer.
    film_ = makeFilm(dir_.path().string(), {.name = "silent-picture", .seconds = 6, .withSound = true});
    ASSERT_FALSE(film_.empty());
  }
  void TearDown() override { ::unsetenv("MIREVAL_TEST_WHISPER_KEY"); }

  FilmFacts analyse() {
    AnalysisSettings settings;
    // The settings carry the name of the variable and not the key itself. The limit of two seconds
    // keeps the case with the hanging server short.
    settings.transcription = HttpProvider{
        .url = server_->url(), .model = "whisper-1", .keyEnv = "MIREVAL_TEST_WHISPER_KEY", .timeoutSeconds = 2};
    auto facts = analysis::analyseFilm({.original = film_, .pieces = {}, .sound = {}, .duration = 0},
                                       {.settings = settings,
                                        .scratchDir = (dir_.path() / "scratch").string(),
                                        .workers = 2,
                                        .context = Context::create()});
    EXPECT_TRUE(facts) << facts.error().message();
    return facts ? *facts : FilmFacts{};
  }

  mireval::test::TempDir dir_;
  std::unique_ptr<FakeOpenAiServer> server_;
  std::string film_;
};

TEST_F(TranscriptionTest, TheSegmentsHeardBecomeTheDialogue) {
  server_->enqueue(kPath, transcriptionAnswer({{0.4, 2.1, " 你终于回来了。"}, {2.5, 5.0, "我等了你三年。"}}));
  FilmFacts facts = analyse();
  EXPECT_EQ(facts.source, DialogueSource::Speech);
  ASSERT_EQ(facts.dialogue.size(), 2u);
  // The first segment was sent with a leading blank, which must be gone here.
  EXPECT_EQ(facts.dialogue[0].text, "你终于回来了。");
  EXPECT_DOUBLE_EQ(facts.dialogue[1].start, 2.5);
  EXPECT_DOUBLE_EQ(facts.dialogue[1].end, 5.0);
  auto requests = server_->requests(kPath);
  // One film leads to exactly one call, and the checks below rely on requests[0] being there.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), std::string("Bearer ") + kKey);
  // part() gives a pointer that may be null, so it is asserted before it is dereferenced.
  ASSERT_NE(requests[0].part("file"), nullptr);
  EXPECT_GT(requests[0].part("file")->body.size(), 100u);  // the film's sound, cut out for the call
  ASSERT_NE(requests[0].part("model"), nullptr);
  EXPECT_EQ(requests[0].part("model")->body, "whisper-1");
  // The sound cut out for the call does not stay behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "scratch"));
}

TEST_F(TranscriptionTest, AFailingEndpointLeavesNoDialogueAndSaysWhy) {
  struct Case {
    const char* name;
    CannedAnswer answer;
    const char* said;
  };
  // The 401 answer repeats the key in its message, so the last check of the loop proves that the
  // note leaves it out even when the server sends it back. Answers with an error status must show
  // that status in the note; the malformed and the hanging one only have to yield the general
  // message that speech recognition failed.
  const Case cases[] = {
      {"refused key", CannedAnswer::error(401, std::string("invalid key ") + kKey), "401"},
      {"server error", CannedAnswer::error(500, "model not loaded"), "500"},
      {"malformed answer", CannedAnswer::json({{"segments", "not a list"}}), "语音识别失败"},
      {"hang past the time limit", CannedAnswer::hangs(), "语音识别失败"},
  };
  for (const auto& c : cases) {
    server_->enqueue(kPath, c.answer);
    // A failed recognition is not an error of the analysis: analyse still expects facts, and the
    // reason is found in their note.
    FilmFacts facts = analyse();
    EXPECT_TRUE(facts.dialogue.empty()) << c.name;
    EXPECT_EQ(facts.source, DialogueSource::None) << c.name;
    EXPECT_NE(facts.note.find(c.said), std::string::npos) << c.name << ": " << facts.note;
    EXPECT_EQ(facts.note.find(kKey), std::string::npos) << c.name << ": " << facts.note;
  }
}

}  // namespace
}  // namespace mireval::cloud::test
