#include "cloud_fixture.hpp"

#include "options/config_keys.hpp"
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

// Each row of the configuration's table stands in the help as the key it is, with its help line.
TEST(ConfigHelpTest, ListsEveryKeyOfTheConfiguration) {
  const std::string help = helpText();
  size_t last = 0;
  for (const ConfigKey& key : configKeys()) {
    const std::string name{key.path.substr(key.path.rfind('.') + 1)};
    const size_t at = help.find(" " + name + ":", last);
    ASSERT_NE(at, std::string::npos) << key.path << " is missing from --help";
    const std::string firstWords{key.help.substr(0, key.help.find(' ', key.help.find(' ') + 1))};
    EXPECT_NE(help.find(firstWords, at), std::string::npos) << key.path;
    last = at;  // in the table's order
  }
}

}  // namespace
}  // namespace mireval::cloud::test
