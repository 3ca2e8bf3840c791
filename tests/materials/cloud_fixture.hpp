// A cloud started in-process on an ephemeral loopback port, an account logged in on it
// (shared requester and token file alike), and the client's facade and event bus pointed at it. The
// working directory is a private folder for the fixture's lifetime, so temp/ and assets/ are the test's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/crypto.hpp"
#include "cloud_client/api.hpp"
#include "cloud_client/http_api.hpp"
#include "config/token.hpp"
#include "cloud.hpp"
#include "events/events.hpp"
#include "shell/recording_context.hpp"
#include "support/temp_dir.hpp"

namespace mireval::materials::test {

namespace fs = std::filesystem;
using namespace mireval::test;

inline constexpr const char* kAccount = "13800000000";
inline constexpr const char* kPassword = "materials-pass";

class CloudFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud::Settings settings;
    settings.dataDir = (root.path() / "cloud").string();
    settings.accounts = {{kAccount, kPassword}};
    settings.parseDelayMs = 200;
    settings.devApi = true;
    auto started = cloud::Cloud::start(settings);
    ASSERT_TRUE(started) << started.error().message();
    cloud = std::move(*started);
    shared = std::make_unique<cloud_client::API>(cloud->url(), "");
    api = std::make_unique<cloud_client::HttpApi>(*shared, bus);
    bus.setPage(page);
    json::OrderedJson login{{"acc", kAccount}, {"pass", crypto::md5Hex(kPassword)}};
    auto answer = shared->Request("POST", "/user/login", login).envelope;
    ASSERT_TRUE(answer && answer->status == 2 && answer->data) << (answer ? answer->msg : answer.error().message());
    token = (*answer->data)["token"].get<std::string>();
    shared->setApikey(token);
    ASSERT_TRUE(config::SetUserToken(token));
  }

  // A JSON endpoint's envelope as the page would see it.
  json::Json call(const std::string& path, const json::Json& body) {
    return json::Json::parse(json::OrderedJson(api->POST(path, json::OrderedJson::parse(body.dump()))).dump());
  }

  int64_t addMaterial(const std::string& path) {
    json::Json added = call("/aigc/material/add", {{"path", path}, {"remarks", ""}, {"classid", nullptr}, {"type", 1}});
    EXPECT_EQ(added["status"], 2) << added.dump();
    return added["data"]["id"].get<int64_t>();
  }

  json::Json material(int64_t id) { return call("/aigc/material/detail", {{"id", id}})["data"]["video"]; }

  // The next `count` uploads fail: HTTP `status`, or an answer {"status":"error"} when it is 200.
  void failUploads(int count, int status) {
    ASSERT_EQ(call("/dev/upload/failures", {{"count", count}, {"status", status}})["status"], 2);
  }

  // Everything left in temp/ (which the program creates on demand).
  std::vector<std::string> tempEntries() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it{work.path() / "temp", ec}, end; !ec && it != end; it.increment(ec)) {
      if (!it->is_directory()) found.push_back(it->path().filename().string());
    }
    return found;
  }

  TempDir root;
  ScopedEnv home{"HOME", (root.path() / "home").c_str()};
  WorkDir work;
  Executor executor;
  events::EventBus bus{executor};
  events::Events events{bus};
  std::shared_ptr<shell::RecordingContext> page = std::make_shared<shell::RecordingContext>();
  std::unique_ptr<cloud::Cloud> cloud;
  std::unique_ptr<cloud_client::API> shared;
  std::unique_ptr<cloud_client::HttpApi> api;
  std::string token;
};

}  // namespace mireval::materials::test
