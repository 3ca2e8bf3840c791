// The common ground of the cloud client's tests: a private home folder (so the token file is the test's
// own), an event bus whose page side is a recording shell, a scripted HTTP server and the facade on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cloud_client/api.hpp"
#include "cloud_client/http_api.hpp"
#include "events/event_bus.hpp"
#include "shell/recording_context.hpp"
#include "support/temp_dir.hpp"
#include "test_servers.hpp"

namespace mireval::cloud_client::test {

inline ScriptedAnswer jsonAnswer(int httpStatus, std::string body) {
  return ScriptedAnswer{httpStatus, std::move(body), {{"Content-Type", "application/json"}}};
}

class CloudFixture : public ::testing::Test {
 protected:
  CloudFixture() { bus.setPage(shell); }

  std::size_t loginEmits() const { return shell->events(contract::eventName(contract::Event::LoginEmit)).size(); }
  // The body of the only request the server has seen, as JSON text with its key order.
  std::string onlyBody() const {
    auto seen = server.requests();
    EXPECT_EQ(seen.size(), 1u);
    return seen.empty() ? "" : seen.back().body;
  }

  mireval::test::TempDir home;
  mireval::test::ScopedEnv homeEnv{"HOME", home.path().c_str()};
  Executor executor;
  events::EventBus bus{executor};
  std::shared_ptr<shell::RecordingContext> shell = std::make_shared<shell::RecordingContext>();
  HttpTestServer server;
  API shared{server.baseUrl(), ""};
  HttpApi api{shared, bus};
};

}  // namespace mireval::cloud_client::test
