/*
 * Checks which cloud program is picked from a folder, using files with the right names in a new
 * temporary folder for each case. With both names present the current one wins.
 */
#include "app/companion_cloud.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace mireval::app {
namespace {

TEST(CompanionCloudTest, FindsTheCloudBesideTheProgramUnderItsNameOrItsFormerOne) {
  struct Case {
    std::vector<std::string> present;
    std::string found;  // empty: refused
  };
  const Case cases[] = {
      {{"mireval-cloud"}, "mireval-cloud"},
      {{"mireval-devcloud"}, "mireval-devcloud"},
      {{"mireval-devcloud", "mireval-cloud"}, "mireval-cloud"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // search.
    for (const auto& name : c.present) std::ofstream(dir.path() / name) << "#!/bin/sh\n";
    auto program = findCloudProgram(dir.path().string());
    if (c.found.empty()) {
      ASSERT_FALSE(program);
      // "mireval-devcloud" does not contain this text, so the message has to give the current
      // name.
      EXPECT_NE(program.error().message().find("mireval-cloud"), std::string::npos) << program.error().message();
    } else {
      ASSERT_TRUE(program) << program.error().message();
      EXPECT_EQ(*program, (dir.path() / c.found).string());
    }
  }
}

}  // namespace
}  // namespace mireval::app
