#include "cloud_fixture.hpp"

#include "options/help.hpp"

namespace mireval::cloud::test {
namespace {

using HelpTest = CloudFixture;

TEST_F(HelpTest, NamesEveryPathTheCloudAnswers) {
  std::string help = helpText();
  // The path as a whole word: "/aigc/voice/clone" must not pass on "/aigc/voice/clonelist" alone.
  auto names = [&help](const std::string& path) {
    for (size_t at = help.find(path); at != std::string::npos; at = help.find(path, at + 1)) {
      char next = at + path.size() < help.size() ? help[at + path.size()] : ' ';
      if (next == ' ' || next == '\n') return true;
    }
    return false;
  };
  for (const std::string& path : cloud_->apiPaths()) EXPECT_TRUE(names(path)) << path << " is missing from --help";
  for (const char* flag : {"--data", "--sms-code-ttl-s", "--parse-delay-ms", "MIREVAL_CLOUD_PARSE_DELAY_MS"}) {
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  }
}

}  // namespace
}  // namespace mireval::cloud::test
