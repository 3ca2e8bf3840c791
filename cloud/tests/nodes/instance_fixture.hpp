// Cloud instances on one store, the store given by the test's parameter (an engine of storeEngines()):
// "first" starts with every test; on PostgreSQL more may start beside it, each with its own data folder
// and instance name. An SQLite store is one instance's: startInstance gives nothing for any other name.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "cloud_fixture.hpp"
#include "nodes/scratch_store.hpp"

namespace mireval::cloud::test {

class InstanceFixture : public CloudFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    cloud_ = startInstance("first");
    ASSERT_TRUE(cloud_);
  }
  // Before the store goes.
  void TearDown() override { cloud_.reset(); }

  std::unique_ptr<Cloud> startInstance(const std::string& name) {
    Settings settings;
    settings.dataDir = (dir_.path() / name).string();
    settings.accounts = {kAlice, kBob};
    settings.devApi = true;
    NodeSettings nodes{.database = store_.postgres() ? store_.location() : "",
                       .instance = name,
                       .limits = {.leaseMs = 1500, .graceMs = 800, .instanceStaleMs = 5000, .tasksPerNode = 5},
                       .tickMs = 100};
    if (!store_.postgres() && name != "first") return nullptr;
    auto started = Cloud::start(settings, nodes);
    EXPECT_TRUE(started) << started.error().message();
    return started ? std::move(*started) : nullptr;
  }

  // A push connection of the account to `instance`, once the instance has registered it (or after 2 s).
  static std::unique_ptr<WsClient> connectTo(Cloud& instance, int64_t account, const std::string& token) {
    auto before = instance.pushConnections(account);
    auto client = WsClient::connect(instance.port(), "/ws?app=1&token=" + token);
    EXPECT_TRUE(client);
    for (int i = 0; i < 200 && instance.pushConnections(account) == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return client;
  }

  ScratchStore store_{GetParam()};
};

}  // namespace mireval::cloud::test
