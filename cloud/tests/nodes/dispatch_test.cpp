// Render nodes of one account through a real cloud and real push connections: every task goes to one
// node, only its holder may report on it, and a lost node's task goes to another. On PostgreSQL the
// same runs again with the nodes on one instance and the task made through another.
#include <map>
#include <set>
#include <thread>

#include "nodes/instance_fixture.hpp"

namespace mireval::cloud::test {
namespace {

using namespace std::chrono_literals;

// A logged-in node: its token (for its reports) and its push connection.
struct Node {
  std::string token;
  std::unique_ptr<WsClient> push;
};

class DispatchTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    film_ = makeVideo(1);
  }

  Node node(Cloud& instance) {
    Node n{.token = login(kAlice), .push = nullptr};
    n.push = connectTo(instance, accountId(n.token), n.token);
    return n;
  }
  Node node() { return node(*cloud_); }

  // A task with a written storyboard, ordered to be clipped; returns the creation's answer data.
  json::Json newTask(const std::string& token) {
    json::Json made = api("/dev/narrate",
                          {{"path", film_},
                           {"videoduration", 1.0},
                           {"speek", false},
                           {"segments", {{{"start", 0}, {"end", 1}, {"narration", "一句话。"}}}}},
                          token);
    EXPECT_EQ(made["status"], 2) << made.dump();
    return made["data"];
  }

  json::Json report(const Node& n, int64_t task, const std::string& status) {
    return api("/aigc/narrate/pushtaskstatus", {{"taskid", task}, {"status", status}, {"path", "/out/a.mp4"}}, n.token);
  }

  std::string statusOf(int64_t task, const std::string& token) {
    return api("/aigc/narrate/gettask", {{"id", task}}, token)["data"]["task"]["status"];
  }

  // The messages the node receives until it has had one of each type (5 s at most), by type.
  static std::map<std::string, json::Json> awaitAll(Node& n, std::set<std::string> types) {
    std::map<std::string, json::Json> seen;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!types.empty() && std::chrono::steady_clock::now() < deadline) {
      auto text = n.push->next(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (!text) break;
      auto message = json::Json::parse(*text);
      std::string type = message["type"];
      if (types.erase(type)) seen[type] = message["data"];
    }
    return seen;
  }

  // The id of the next clipTask the node receives, or 0.
  static int64_t orderTo(Node& n, std::chrono::milliseconds wait = 5s) {
    auto clip = n.push->waitFor("clipTask", wait);
    return clip ? (*clip)["id"].get<int64_t>() : 0;
  }

  std::string film_;
};

TEST_P(DispatchTest, EachTaskGoesToOneNodeTheLeastLoadedFirst) {
  Node a = node();
  Node b = node();
  json::Json first = newTask(a.token);
  EXPECT_EQ(first["delivered"], 1);
  int64_t firstTask = first["taskid"];
  // A tie goes to the node connected first; page notices still reach every connection.
  auto toA = awaitAll(a, {"changeNarrateTask", "clipTask"});
  EXPECT_EQ(toA["changeNarrateTask"]["id"], firstTask);
  EXPECT_EQ(toA["clipTask"], json::Json({{"id", firstTask}, {"speek", false}}));
  EXPECT_EQ(awaitAll(b, {"changeNarrateTask"})["changeNarrateTask"]["id"], firstTask);
  EXPECT_EQ(orderTo(b, 400ms), 0);

  int64_t secondTask = newTask(a.token)["taskid"];
  EXPECT_EQ(orderTo(b), secondTask);
  EXPECT_EQ(orderTo(a, 400ms), 0);
}

TEST_P(DispatchTest, OnlyTheHolderReportsAndIsTheOneToldToCancel) {
  Node a = node();
  Node b = node();
  int64_t task = newTask(a.token)["taskid"];
  ASSERT_EQ(orderTo(a), task);
  EXPECT_EQ(report(a, task, "EDITING")["status"], 2);
  json::Json refused = report(b, task, "SUCCESS");
  EXPECT_EQ(refused["status"], 1);
  EXPECT_EQ(statusOf(task, a.token), "EDITING");

  EXPECT_EQ(api("/aigc/narrate/stoptask", {{"id", task}}, a.token)["status"], 2);
  EXPECT_EQ(a.push->waitFor("cancelTask"), json::Json({{"id", task}}));
  EXPECT_FALSE(b.push->waitFor("cancelTask", 400ms));
}

TEST_P(DispatchTest, ALostNodesTaskGoesToAnotherAndItsLateReportsAreRefused) {
  Node a = node();
  Node b = node();
  int64_t task = newTask(a.token)["taskid"];
  ASSERT_EQ(orderTo(a), task);
  EXPECT_EQ(report(a, task, "CLIP")["status"], 2);
  a.push.reset();  // the node is gone (killed, or its network is)

  EXPECT_EQ(orderTo(b), task);  // after the reconnect grace
  EXPECT_EQ(report(b, task, "EDITING")["status"], 2);
  EXPECT_EQ(report(a, task, "SUCCESS")["status"], 1);
  EXPECT_EQ(statusOf(task, b.token), "EDITING");
  EXPECT_EQ(report(b, task, "SUCCESS")["status"], 2);
  EXPECT_EQ(report(a, task, "FAIL")["status"], 1);
  EXPECT_EQ(statusOf(task, b.token), "SUCCESS");
}

TEST_P(DispatchTest, HeartbeatsKeepTheLeaseAndSilenceLosesIt) {
  Node a = node();
  Node b = node();
  int64_t task = newTask(a.token)["taskid"];
  ASSERT_EQ(orderTo(a), task);
  // Twice the lease with heartbeats only: the task stays with a.
  for (int i = 0; i < 10; ++i) {
    a.push->send(R"({"type":"ping"})");
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_EQ(orderTo(b, 10ms), 0);
  // Silent for longer than the lease while still connected: b takes the task over.
  EXPECT_EQ(orderTo(b), task);
  EXPECT_EQ(report(a, task, "SUCCESS")["status"], 1);
}

TEST_P(DispatchTest, ATaskWaitsForANodeAndFollowsItsReconnection) {
  std::string token = login(kAlice);
  json::Json made = newTask(token);
  EXPECT_EQ(made["delivered"], 0);
  int64_t task = made["taskid"];

  Node a = node();
  EXPECT_EQ(orderTo(a), task);
  EXPECT_EQ(report(a, task, "CLIP")["status"], 2);
  // The same node back within the grace: the task stays its own, and the order comes again (a node
  // that restarted has forgotten it; one that only lost the connection ignores it).
  a.push.reset();
  a.push = WsClient::connect(cloud_->port(), "/ws?app=1&token=" + a.token);
  ASSERT_TRUE(a.push);
  EXPECT_EQ(orderTo(a), task);
  EXPECT_EQ(report(a, task, "SUCCESS")["status"], 2);
}

TEST_P(DispatchTest, ARestartedCloudGivesItsNodesTheirTasksBack) {
  Node a = node();
  int64_t task = newTask(a.token)["taskid"];
  ASSERT_EQ(orderTo(a), task);
  a.push.reset();
  cloud_.reset();
  cloud_ = startInstance("first");
  ASSERT_TRUE(cloud_);
  a.push = WsClient::connect(cloud_->port(), "/ws?app=1&token=" + a.token);
  ASSERT_TRUE(a.push);
  EXPECT_EQ(orderTo(a), task);
  EXPECT_EQ(report(a, task, "SUCCESS")["status"], 2);
}

TEST_P(DispatchTest, InstancesOnOneDatabaseHandTasksAndNoticesToEachOthersNodes) {
  if (!store_.postgres()) GTEST_SKIP() << "one SQLite store serves one instance";
  auto second = startInstance("second");
  ASSERT_TRUE(second);
  Node far = node(*second);
  int64_t task = newTask(far.token)["taskid"];  // made through the first instance
  auto seen = awaitAll(far, {"changeNarrateTask", "clipTask"});
  EXPECT_EQ(seen["clipTask"]["id"], task);
  EXPECT_EQ(seen["changeNarrateTask"]["id"], task);
  EXPECT_EQ(report(far, task, "EDITING")["status"], 2);
  EXPECT_EQ(api("/aigc/narrate/stoptask", {{"id", task}}, far.token)["status"], 2);
  EXPECT_EQ(far.push->waitFor("cancelTask"), json::Json({{"id", task}}));
  EXPECT_EQ(report(far, task, "FAIL")["status"], 2);

  // The second instance stops: its node's next task goes to a node of the first.
  far.push.reset();
  second.reset();
  Node near = node();
  int64_t next = newTask(near.token)["taskid"];
  EXPECT_EQ(orderTo(near), next);
}

INSTANTIATE_TEST_SUITE_P(Engines, DispatchTest, ::testing::ValuesIn(storeEngines()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace mireval::cloud::test
