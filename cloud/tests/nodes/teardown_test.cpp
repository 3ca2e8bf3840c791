// Instances stop while pushes are in flight: relayed from another instance on the same store (its
// listener thread delivering to the stopping instance's connections), sent by the stopping instance's own
// handlers and dispatcher, and while the connections themselves close. A thread that outlives what it
// reaches shows here as a crash, a hang, or a ThreadSanitizer report; the rounds repeat the race.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "nodes/instance_fixture.hpp"

namespace mireval::cloud::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 3;
constexpr int kNodes = 3;

// Pushes to the account through an instance's URL until told to stop; the URL may stop answering.
class Pusher {
 public:
  Pusher(std::string url, std::string token)
      : thread_{[this, url = std::move(url), token = std::move(token)] {
          const std::string body = R"({"type":"alertEvent","data":"教程已更新"})";
          while (!done_) httpPost(url + "/dev/push", body, token);
        }} {}
  ~Pusher() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class TeardownTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    film_ = makeVideo(1);
  }

  // A task ordered clipped through `instance`: its clipTask leaves from a handler or the dispatch thread.
  void orderTask(Cloud& instance, const std::string& token) {
    json::Json made =
        json::Json::parse(httpPost(instance.url() + "/dev/narrate",
                                   json::Json{{"path", film_},
                                              {"videoduration", 1.0},
                                              {"speek", false},
                                              {"segments", {{{"start", 0}, {"end", 1}, {"narration", "一句话。"}}}}}
                                       .dump(),
                                   token)
                              .body);
    EXPECT_EQ(made["status"], 2) << made.dump();
  }

  // Starts the instance to be stopped (on SQLite the one instance, started again), gives it nodes with
  // work to hand out, and stops it while pushes stream in and its nodes hang up.
  void stopWhileBusy(std::unique_ptr<Cloud>& stopping, const std::string& name, std::mt19937& random) {
    stopping.reset();  // the one SQLite instance, from the round before
    stopping = startInstance(name);
    ASSERT_TRUE(stopping);
    Cloud& survivor = name == "first" ? *stopping : *cloud_;
    std::string token = login(kAlice);
    int64_t account = accountId(token);
    // Queued before the nodes connect: the dispatch thread hands them out as the nodes' connections open.
    for (int i = 0; i < 2; ++i) orderTask(survivor, token);
    std::vector<std::unique_ptr<WsClient>> nodes;
    for (int i = 0; i < kNodes; ++i) nodes.push_back(connectTo(*stopping, account, token));

    std::vector<std::unique_ptr<Pusher>> pushers;
    pushers.push_back(std::make_unique<Pusher>(survivor.url(), token));
    pushers.push_back(std::make_unique<Pusher>(stopping->url(), token));
    std::thread hangingUp([&nodes, pause = std::uniform_int_distribution<int>(0, 15)(random)] {
      for (auto& node : nodes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        node.reset();
      }
    });
    orderTask(*stopping, token);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(random)));
    stopping.reset();
    hangingUp.join();
    pushers.clear();
  }

  std::string film_;
};

TEST_P(TeardownTest, InstancesStopWhileRelayedPushesAndClosingConnectionsAreInFlight) {
  std::mt19937 random{std::random_device{}()};
  const std::string stopped = store_.postgres() ? "second" : "first";
  for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) {
    std::unique_ptr<Cloud> instance;
    stopWhileBusy(stopped == "first" ? cloud_ : instance, stopped, random);
  }
  if (!cloud_) cloud_ = startInstance("first");
  ASSERT_TRUE(cloud_);

  // What stays serves on: a stopped instance took its connections off the store, and a new node gets
  // pushes at once.
  std::string token = login(kAlice);
  EXPECT_EQ(api("/dev/push", {{"type", "alertEvent"}, {"data", "无人"}}, token)["data"]["delivered"], 0);
  auto node = connectTo(*cloud_, accountId(token), token);
  EXPECT_EQ(api("/dev/push", {{"type", "alertEvent"}, {"data", "在线"}}, token)["data"]["delivered"], 1);
  EXPECT_EQ(node->waitFor("alertEvent"), json::Json("在线"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TeardownTest, ::testing::ValuesIn(storeEngines()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace mireval::cloud::test
