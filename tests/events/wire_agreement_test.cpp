// The wire vocabulary is written three times: the backend's list, the page's typed map and the local
// cloud's push types. These tests read the page's map as text and fail when any two disagree.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cloud/src/push/push_types.hpp"
#include "events/task_status.hpp"
#include "events/wire_events.hpp"

namespace mireval::events {
namespace {

const char* const kPageMap = MIREVAL_SOURCE_DIR "/frontend/src/bridge/events.ts";

std::string pageMapText() {
  std::ifstream in{kPageMap};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between `opening` and the first line that ends the declaration.
std::string declaration(const std::string& text, const std::string& opening, const std::string& end) {
  auto from = text.find(opening);
  if (from == std::string::npos) return {};
  from += opening.size();
  auto to = text.find(end, from);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// `name: [label: Type]` lines of the page's BackendEvents interface: name → Type.
std::map<std::string, std::string> pageEvents(const std::string& text) {
  const std::string body = declaration(text, "export interface BackendEvents {", "\n}");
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
  const std::string body = declaration(text, "export type TaskStatus =", "\n\n");
  static const std::regex member{R"('([A-Z_]+)')"};
  std::vector<std::string> out;
  for (std::sregex_iterator it{body.begin(), body.end(), member}, last; it != last; ++it) out.push_back((*it)[1]);
  return out;
}

TEST(WireAgreementTest, PageMapNamesEveryDeclaredEventWithItsPayload) {
  const auto text = pageMapText();
  ASSERT_FALSE(text.empty()) << "cannot read " << kPageMap;
  std::map<std::string, std::string> declared;
  for (const auto& d : kEvents) declared[std::string{d.name}] = std::string{d.payload};
  EXPECT_EQ(pageEvents(text), declared);
}

TEST(WireAgreementTest, PageTaskStatusUnionListsTheDeclaredStatuses) {
  const auto text = pageMapText();
  ASSERT_FALSE(text.empty()) << "cannot read " << kPageMap;
  EXPECT_EQ(pageTaskStatuses(text), std::vector<std::string>(kTaskStatusNames.begin(), kTaskStatusNames.end()));
}

TEST(WireAgreementTest, CompanionCloudPushesExactlyTheEventsDeclaredAsTheCloudsOwn) {
  std::set<std::string_view> fromCloud;
  for (const auto& d : kEvents) {
    if (d.sender == Sender::Cloud) fromCloud.insert(d.name);
  }
  EXPECT_EQ(std::set<std::string_view>(cloud::kPushTypes.begin(), cloud::kPushTypes.end()), fromCloud);
}

TEST(WireAgreementTest, NamesLeadBackToTheirEntries) {
  for (const auto& d : kEvents) EXPECT_EQ(eventNamed(d.name), d.id) << d.name;
  EXPECT_EQ(eventNamed("probeEcho"), std::nullopt);
  for (auto name : kTaskStatusNames) EXPECT_EQ(wireName(*taskStatusNamed(name)), name);
  EXPECT_EQ(taskStatusNamed("DONE"), std::nullopt);
}

}  // namespace
}  // namespace mireval::events
