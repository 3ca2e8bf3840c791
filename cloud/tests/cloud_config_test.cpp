/*
 * Feeds YAML text to the parser of the cloud's configuration and checks the settings or the error
 * message that comes back. The cases cover the built-in defaults, a file that sets its own
 * providers, a table of mistakes with the words each must be answered with, and the example in the
 * README. Two further tests cover reading a provider's key from the environment and naming a file
 * that can't be opened.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "options/config_file.hpp"
#include "support/temp_dir.hpp"

namespace mireval::cloud {
namespace {

TEST(CloudConfigTest, WithoutAFileTheEmbeddedDefaultHolds) {
  // An empty text is a valid configuration and not an error. These expectations must be changed
  // together with the embedded default.
  auto config = parseCloudConfig("");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_TRUE(config->analysis.ocr.enabled);
  EXPECT_EQ(config->analysis.ocr.languages, (std::vector<std::string>{"HanS", "eng"}));
  EXPECT_FALSE(config->analysis.transcription);
  // Asserted, since the next lines index into the models; the third channel is listed in the
  // default but switched off.
  ASSERT_EQ(config->models.size(), 3u);
  EXPECT_EQ(config->models[0].channels.size(), 3u);
  EXPECT_TRUE(config->models[0].channels[2].disabled);
  EXPECT_EQ(config->speech.kind, SpeechKind::Espeak);
  EXPECT_EQ(config->speech.voices.front().voice, "cmn+f3");
}

TEST(CloudConfigTest, ProvidersAreReadFromTheFile) {
  auto config = parseCloudConfig(R"(
analysis:
  ocr: {enabled: false, languages: [eng]}
  transcription: {url: "http://127.0.0.1:8080/v1/", model: whisper-large, key_env: WHISPER_KEY, timeout_s: 30}
models:
  - id: 7
    name: 本机大模型
    channels:
      - {id: 70, name: llama, provider: openai, url: "http://127.0.0.1:8081/v1", model: qwen, key_env: LLM_KEY}
      - {id: 71, name: 离线, provider: offline}
speech:
  provider: openai
  url: http://127.0.0.1:8082/v1
  voices: [{id: 1, name: 女声, voice: alloy}]
  clone: {url: "http://127.0.0.1:8083/v1"}
)");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_FALSE(config->analysis.ocr.enabled);
  ASSERT_TRUE(config->analysis.transcription);
  // The file gives the address with a slash at the end, which is dropped.
  EXPECT_EQ(config->analysis.transcription->url, "http://127.0.0.1:8080/v1");
  EXPECT_EQ(config->analysis.transcription->model, "whisper-large");
  EXPECT_EQ(config->analysis.transcription->timeoutSeconds, 30);
  // The list in the file replaces the default models instead of adding to them: one model remains,
  // not four.
  ASSERT_EQ(config->models.size(), 1u);
  EXPECT_EQ(config->models[0].channels[0].kind, WriterKind::OpenAi);
  EXPECT_EQ(config->models[0].channels[0].http.model, "qwen");
  EXPECT_EQ(config->models[0].channels[1].kind, WriterKind::Offline);
  EXPECT_EQ(config->speech.kind, SpeechKind::OpenAi);
  // The file names no speech model, so this is the default for the openai provider.
  EXPECT_EQ(config->speech.http.model, "tts-1");
  EXPECT_EQ(config->speech.voices.size(), 1u);
  ASSERT_TRUE(config->speech.clone);
}

TEST(CloudConfigTest, MistakesAreRefusedWithTheirLine) {
  struct Case {
    const char* yaml;
    const char* said;
  };
  // A channel without a provider counts as offline. That is why the duplicate id case needs no
  // address, and why a "url" in such a channel is refused as unknown. Where a table entry breaks a
  // rule, the rest of its YAML should stay valid, or another message could come first.
  const Case cases[] = {
      {"analysis:\n  orc: {enabled: true}\n", "line 2: unknown key \"orc\""},
      {"analysis:\n  ocr: {enabled: maybe}\n", "\"enabled\" has the wrong type"},
      {"analysis:\n  transcription: {url: ftp://x}\n", "url must start with http"},
      {"models:\n  - {id: 1, name: m, channels: [{id: 1, name: c, provider: openai, url: http://h/v1}]}\n",
       "needs \"model\""},
      {"models:\n  - {id: 1, name: m, channels: [{id: 1, name: a}, {id: 1, name: b}]}\n", "channel ids must be unique"},
      {"models:\n  - {id: 1, name: m, channels: [{id: 1, name: a, provider: gemini}]}\n", "unknown writer provider"},
      {"speech: {provider: openai, url: http://h/v1}\n", "needs its \"voices\""},
      {"analysis: [\n", "line "},
      {"analysis:\n  transcription: {url: http://h/v1, timeout_s: 0}\n", "timeout_s must be positive"},
      {"models:\n  - {id: 1, name: m, channels: [{id: 1, name: a, url: http://h/v1}]}\n",
       "unknown key \"url\" in an offline channel"},
      {"models:\n  - {id: 1, name: m, channels: [{id: 1, name: a, provider: openai, model: q, url: http://h/v1, "
       "colour: red}]}\n",
       "unknown key \"colour\" in channel a"},
      {"models:\n  - {id: 0, name: m, channels: [{id: 1, name: a}]}\n", "every model needs its own positive \"id\""},
      {"models: []\n", "\"models\" must be a non-empty list"},
      {"speech: {voices: [{id: 1, name: v}]}\n", "a voice needs \"voice\""},
      {"analysis: {ocr: {languages: eng}}\n", "\"languages\" must be a list"},
      {"speech: {clone: {url: http://h/v1, keyenv: K}}\n", "unknown key \"keyenv\" in speech.clone"},
      {"speech: [espeak-ng]\n", "speech must be a mapping"},
  };
  for (const auto& c : cases) {
    auto config = parseCloudConfig(c.yaml);
    // Stops at the first text that is wrongly accepted, because error() below is only meaningful
    // for a refused one.
    ASSERT_FALSE(config) << c.yaml;
    EXPECT_NE(config.error().message().find(c.said), std::string::npos) << c.yaml << " -> " << config.error().message();
  }
}

TEST(CloudConfigTest, EmptyTextsTakeTheDefaultAndSpeechKeysWaitForTheirProvider) {
  // An empty model for transcription counts as not given. The speech address isn't even a URL, yet
  // it passes because the default espeak provider doesn't use it. The clone settings are read
  // under either provider, and their empty model stays empty.
  auto config = parseCloudConfig(R"(
analysis:
  transcription: {url: "http://127.0.0.1:8080/v1", model: ""}
speech:
  url: not-read-by-espeak
  clone: {url: "https://clone.example/v1"}
)");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->analysis.transcription->model, "whisper-1");
  EXPECT_EQ(config->analysis.transcription->timeoutSeconds, 120);
  EXPECT_EQ(config->speech.kind, SpeechKind::Espeak);
  EXPECT_EQ(config->speech.clone->model, "");
}

// The example of README.md's section on self-hosting is a file the cloud takes.
TEST(CloudConfigTest, TheReadmeExampleParses) {
  // CLOUD_README is the path of the README. If it can't be opened the text is empty, and the
  // search for the section below fails the test.
  std::ifstream in(CLOUD_README);
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const size_t section = readme.find("### Self-hosting the cloud");
  ASSERT_NE(section, std::string::npos);
  const size_t open = readme.find("```yaml\n", section);
  ASSERT_NE(open, std::string::npos);
  // The 8 skips the opening fence: three backticks, "yaml" and the line break. Without it this
  // search would find the opening fence again instead of the closing one.
  const size_t close = readme.find("```", open + 8);
  auto config = parseCloudConfig(readme.substr(open + 8, close - open - 8));
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_TRUE(config->analysis.transcription);
  EXPECT_EQ(config->speech.kind, SpeechKind::OpenAi);
}

TEST(CloudConfigTest, KeysComeFromTheNamedVariableWhenAsked) {
  HttpProvider provider{.url = "http://127.0.0.1:1/v1", .model = "m", .keyEnv = "MIREVAL_TEST_PROVIDER_KEY"};
  ::unsetenv("MIREVAL_TEST_PROVIDER_KEY");
  // The variable is looked up when key() is called and not when the provider is made: the same
  // object gives an empty key first and the new value after setenv.
  EXPECT_EQ(provider.key(), "");
  ::setenv("MIREVAL_TEST_PROVIDER_KEY", "sk-test", 1);
  EXPECT_EQ(provider.key(), "sk-test");
  ::unsetenv("MIREVAL_TEST_PROVIDER_KEY");
}

TEST(CloudConfigTest, AFileThatCannotBeReadIsNamed) {
  auto config = loadCloudConfig("/nonexistent/cloud.yaml");
  ASSERT_FALSE(config);
  EXPECT_NE(config.error().message().find("/nonexistent/cloud.yaml"), std::string::npos);
}

}  // namespace
}  // namespace mireval::cloud
