// Starts a real cloud in-process on an ephemeral loopback port over a private data folder, with
// two accounts, and offers the calls tests make of it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/crypto.hpp"
#include "base/process.hpp"
#include "cloud.hpp"
#include "http_client.hpp"
#include "support/temp_dir.hpp"
#include "ws_client.hpp"

namespace mireval::cloud::test {

inline const AccountSetting kAlice{"13800000000", "alice-pass"};
inline const AccountSetting kBob{"13900000000", "bob-pass"};
inline constexpr const char* kTransferToken = "transfer-plain-token";

class CloudFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  void start() {
    Settings settings;
    settings.dataDir = (dir_.path() / "data").string();
    settings.accounts = {kAlice, kBob};
    settings.parseDelayMs = 100;
    settings.devApi = true;
    settings.scriptDelayMs = scriptDelayMs_;
    settings.transferToken = kTransferToken;
    settings.smsCodeTtlMs = smsCodeTtlMs_;
    settings.showSmsCode = showSmsCode_;
    auto started = Cloud::start(settings);
    ASSERT_TRUE(started) << started.error().message();
    cloud_ = std::move(*started);
  }

  void restart() {
    cloud_.reset();
    start();
  }

  HttpResult post(const std::string& path, const json::Json& body, const std::string& token) {
    return httpPost(cloud_->url() + path, body.is_null() ? "" : body.dump(), token);
  }

  // The envelope of a JSON endpoint; fails the test when the answer is not JSON.
  json::Json api(const std::string& path, const json::Json& body, const std::string& token) {
    HttpResult result = post(path, body, token);
    EXPECT_EQ(result.status, 200) << path << ": " << result.body;
    return result.json();
  }

  // Logs in and returns the token (empty when refused).
  std::string login(const AccountSetting& account) {
    json::Json answer = api("/user/login", {{"acc", account.acc}, {"pass", crypto::md5Hex(account.password)}}, "");
    return answer.value("status", 0) == 2 ? answer["data"]["token"].get<std::string>() : std::string{};
  }

  int64_t accountId(const std::string& token) { return api("/aigc/user/info", {}, token)["data"]["id"]; }

  // A push connection that the server has registered, so pushes sent afterwards reach it.
  std::unique_ptr<WsClient> connectPush(const std::string& token) {
    int64_t account = accountId(token);
    auto before = cloud_->pushConnections(account);
    auto client = WsClient::connect(cloud_->port(), "/ws?app=1&token=" + token);
    EXPECT_TRUE(client);
    for (int i = 0; i < 200 && cloud_->pushConnections(account) == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return client;
  }

  // A small real video (with sound) made by ffmpeg: `seconds` long.
  std::string makeVideo(double seconds, const std::string& name = "clip.mp4") {
    std::string path = (dir_.path() / name).string();
    auto outcome =
        process::run({.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=64x48:rate=10:duration=" + std::to_string(seconds), "-f", "lavfi", "-i",
                               "sine=duration=" + std::to_string(seconds), "-shortest", "-pix_fmt", "yuv420p", path}});
    EXPECT_TRUE(outcome && outcome->succeeded()) << (outcome ? outcome->output : outcome.error().message());
    return path;
  }

  int scriptDelayMs_{50};
  int64_t smsCodeTtlMs_{5 * 60 * 1000};
  bool showSmsCode_{false};
  mireval::test::TempDir dir_;
  std::unique_ptr<Cloud> cloud_;
};

}  // namespace mireval::cloud::test
