// The built program as the demo and the end-to-end tests start it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crypto.hpp"
#include "base/process.hpp"
#include "http_client.hpp"
#include "support/temp_dir.hpp"

namespace mireval::cloud::test {
namespace {

using namespace std::chrono_literals;

// The program with its standard output readable; killed and reaped when the test ends.
process::Child startProgram(std::vector<std::string> args) {
  args.insert(args.begin(), CLOUD_EXECUTABLE);
  auto child = process::Child::start({.argv = std::move(args), .capture = process::Capture::Separate});
  if (!child) throw std::runtime_error(child.error().message());
  return std::move(*child);
}

TEST(ExecutableTest, AnnouncesItsPortServesAndStopsOnSigterm) {
  mireval::test::TempDir dir;
  auto program = startProgram(
      {"--port", "0", "--data", (dir.path() / "data").string(), "--account", "demo", "--password", "demo-pass"});
  std::string line = program.readLine(30s).value_or("");
  ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
  std::string url = line.substr(std::string("listening on ").size());
  auto answer =
      httpPost(url + "/user/login", json::Json{{"acc", "demo"}, {"pass", crypto::md5Hex("demo-pass")}}.dump()).json();
  EXPECT_EQ(answer["status"], 2) << answer.dump();
  EXPECT_EQ(program.stop(20s).exitCode, 0);
}

TEST(ExecutableTest, RefusesABadCommandLine) {
  auto program = startProgram({"--port", "0"});
  EXPECT_EQ(program.readLine(30s), std::nullopt);
  EXPECT_EQ(program.wait().exitCode, 2);
}

}  // namespace
}  // namespace mireval::cloud::test
