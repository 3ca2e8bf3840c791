// Linked into every test binary (mireval_add_test): whatever the developer's or CI's shell holds, each
// binary starts with a private, empty HOME (so the token file, fonts and desktop entries land there),
// no XDG folder overrides, and no MIREVAL_* variable. A test that needs one sets it itself (ScopedEnv).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace mireval::test {
namespace {

class HermeticEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::vector<std::string> names;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry{*e};
      std::string name = entry.substr(0, entry.find('='));
      if (name.starts_with("MIREVAL_") || name == "XDG_CONFIG_HOME" || name == "XDG_CACHE_HOME" ||
          name == "XDG_DATA_HOME" || name == "USERPROFILE" || name == "LOCALAPPDATA" || name == "APPDATA") {
        names.push_back(name);
      }
    }
    for (const auto& name : names) ::unsetenv(name.c_str());
    std::string pattern = (std::filesystem::temp_directory_path() / "mireval-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      home_ = pattern;
      ::setenv("HOME", home_.c_str(), 1);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }

 private:
  std::string home_;
};

[[maybe_unused]] const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new HermeticEnvironment);

}  // namespace
}  // namespace mireval::test
