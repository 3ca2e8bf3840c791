// The vocabulary is declared once in C++ (lib/contract) and once in TypeScript (frontend/src/contract).
// These tests read the page's files as text and fail when the two disagree, and check that the cloud
// and the client speak the contract's names rather than their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "cloud_client/envelope.hpp"
#include "contract/contract.hpp"
#include "push/push_types.hpp"
#include "server/envelope.hpp"

namespace mireval::contract {
namespace {

namespace fs = std::filesystem;

// MIREVAL_SOURCE_DIR has to be a string defined by the build. kPageContract is built from
// kSourceDir, and globals of one file are initialised from top to bottom, so these two must keep
// their order.
const fs::path kSourceDir{MIREVAL_SOURCE_DIR};
const fs::path kPageContract = kSourceDir / "frontend/src/contract";

// A file that cannot be opened gives an empty string, not an error, so a caller has to check for
// that itself.
std::string fileText(const fs::path& path) {
  std::ifstream in{path};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string pageFile(const char* name) {
  auto text = fileText(kPageContract / name);
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns a string. The test goes on with empty text and then also fails its comparison.
  EXPECT_FALSE(text.empty()) << "cannot read " << (kPageContract / name);
  return text;
}

// The text between `opening` and the first `end` after it.
std::string declaration(const std::string& text, const std::string& opening, const std::string& end) {
  auto from = text.find(opening);
  if (from == std::string::npos) return {};
  from += opening.size();
  auto to = text.find(end, from);
  // Without an end marker the rest of the text is taken. An opening that is not found gives an
  // empty string, which the callers turn into an empty list or map.
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// `name: [label: Type]` lines of the page's BackendEvents interface: name → Type.
std::map<std::string, std::string> pageEvents(const std::string& text) {
  // The end marker is a brace at the start of a line, so an indented brace inside the interface
  // does not cut the body short.
  const std::string body = declaration(text, "export interface BackendEvents {", "\n}");
  // The whole line has to match, with one plain word as the type. A line such as "done: [task:
  // Task]" gives done → Task, while one with an array type or a trailing semicolon is skipped and
  // shows up as a missing event.
  static const std::regex entry{R"(^\s*(\w+): \[\w+: (\w+)\]\s*$)"};
  std::map<std::string, std::string> out;
  std::istringstream lines{body};
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) out[m[1]] = m[2];
  }
  return out;
}

// The quoted members of the page's TaskStatus union, in their order.
std::vector<std::string> pageTaskStatuses(const std::string& text) {
  // The union is taken to end at the first blank line, so a blank line between its members would
  // hide those after it.
  const std::string body = declaration(text, "export type TaskStatus =", "\n\n");
  static const std::regex member{R"('([A-Z_]+)')"};
  std::vector<std::string> out;
  for (std::sregex_iterator it{body.begin(), body.end(), member}, last; it != last; ++it) out.push_back((*it)[1]);
  return out;
}

// The `name: code` pairs of the page's EnvelopeStatus object.
std::map<std::string, int> pageEnvelopeStatuses(const std::string& text) {
  // The body stops at the first closing brace, which works only while the object stays flat.
  const std::string body = declaration(text, "export const EnvelopeStatus = {", "}");
  static const std::regex pair{R"((\w+):\s*(\d+))"};
  std::map<std::string, int> out;
  // The iterator points into body, so body has to be a named string that outlives the loop.
  for (std::sregex_iterator it{body.begin(), body.end(), pair}, last; it != last; ++it) {
    out[(*it)[1]] = std::stoi((*it)[2]);
  }
  return out;
}

// Whole maps are compared, so an event known to just one side fails the test, as does a payload
// type that differs. The order of the events does not matter.
TEST(WireAgreementTest, PageMapNamesEveryDeclaredEventWithItsPayload) {
  std::map<std::string, std::string> declared;
  for (const auto& d : kEvents) declared[std::string{d.name}] = std::string{d.payload};
  EXPECT_EQ(pageEvents(pageFile("events.ts")), declared);
}

TEST(WireAgreementTest, PageTaskStatusUnionListsTheDeclaredStatuses) {
  std::vector<std::string> declared;
  for (const auto& d : kTaskStatuses) declared.emplace_back(d.name);
  // Vectors are compared here, so the page has to list the statuses in the same order as
  // kTaskStatuses.
  EXPECT_EQ(pageTaskStatuses(pageFile("taskStatus.ts")), declared);
}

TEST(WireAgreementTest, PageEnvelopeStatusesHaveTheDeclaredCodes) {
  std::map<std::string, int> declared;
  for (const auto& d : kEnvelopeStatuses) declared[std::string{d.name}] = d.code;
  EXPECT_EQ(pageEnvelopeStatuses(pageFile("envelopeStatus.ts")), declared);
}

TEST(WireAgreementTest, CloudPushesExactlyTheEventsDeclaredAsTheCloudsOwn) {
  static_assert(std::is_same_v<cloud::PushType, Event>, "the cloud's push types are the contract's events");
  std::set<std::string_view> fromCloud;
  for (const auto& d : kEvents) {
    if (d.sender == Sender::Cloud) fromCloud.insert(d.name);
  }
  // Both sides are sets, so order plays no part. The loop below then checks the lookup by name: it
  // has to find the cloud's events and refuse those of other senders.
  EXPECT_EQ(std::set<std::string_view>(kPushTypes.begin(), kPushTypes.end()), fromCloud);
  for (const auto& d : kEvents) {
    EXPECT_EQ(cloud::pushTypeNamed(d.name).has_value(), d.sender == Sender::Cloud) << d.name;
  }
}

TEST(WireAgreementTest, CloudAndClientEnvelopesUseTheContractsCodes) {
  // These checks run at compile time, so a wrong code stops the build. They form a chain: the
  // cloud's constant equals the contract's and the client's equals the cloud's, hence the client
  // agrees with the contract too.
  static_assert(cloud::kStatusOk == codeOf(EnvelopeStatus::Ok) && cloud_client::kStatusSuccess == cloud::kStatusOk);
  static_assert(cloud::kStatusFailed == codeOf(EnvelopeStatus::Failed) &&
                cloud_client::kLocalFailure == cloud::kStatusFailed);
  static_assert(cloud::kStatusLoginRefused == codeOf(EnvelopeStatus::LoginRefused) &&
                cloud_client::kStatusLoginRefused == cloud::kStatusLoginRefused);
  static_assert(cloud::kStatusCloneOk == codeOf(EnvelopeStatus::CloneOk));
  static_assert(cloud::kStatusCaptchaNeeded == codeOf(EnvelopeStatus::CaptchaNeeded));
  std::set<int> codes;
  for (const auto& d : kEnvelopeStatuses) codes.insert(d.code);
  EXPECT_EQ(codes.size(), kEnvelopeStatuses.size()) << "two envelope statuses share a code";
}

// The cloud spells a task status only through the contract's table: a quoted status name in its sources
// is a second list in the making.
TEST(WireAgreementTest, CloudSourcesQuoteNoTaskStatus) {
  std::string names;
  for (const auto& d : kTaskStatuses) names += (names.empty() ? "" : "|") + std::string{d.name};
  // For names A and B the pattern is a quote, then A or B, then a quote. The name has to fill the
  // whole literal, so a longer string that merely contains a status is not reported.
  const std::regex quoted{"[\"'](" + names + ")[\"']"};
  const fs::path cloudSources = kSourceDir / "cloud/src";
  size_t scanned = 0;
  for (const auto& entry : fs::recursive_directory_iterator(cloudSources)) {
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".hpp") continue;
    const auto relative = entry.path().lexically_relative(cloudSources).generic_string();
    ++scanned;
    std::istringstream lines{fileText(entry.path())};
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      EXPECT_FALSE(std::regex_search(line, quoted)) << relative << ":" << number << ": " << line;
    }
  }
  // Guards against an empty pass: if no .cpp or .hpp file were found, the loop above would check
  // nothing and still succeed.
  EXPECT_GT(scanned, 0u) << "no sources under " << cloudSources;
}

TEST(WireAgreementTest, NamesLeadBackToTheirEntries) {
  for (const auto& d : kEvents) EXPECT_EQ(eventNamed(d.name), d.id) << d.name;
  EXPECT_EQ(eventNamed("probeEcho"), std::nullopt);
  for (const auto& d : kTaskStatuses) EXPECT_EQ(wireName(*taskStatusNamed(d.name)), d.name);
  EXPECT_EQ(taskStatusNamed("DONE"), std::nullopt);
  EXPECT_EQ(taskStatusNamed(""), std::nullopt);
}

}  // namespace
}  // namespace mireval::contract
