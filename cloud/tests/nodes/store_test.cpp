// The store seam on each engine: the same SQLite-dialect statements give the same rows, transactions
// behave alike, and the claim of queued tasks never hands one task out twice, however many instances
// claim at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>

#include "store/database.hpp"
#include "nodes/scratch_store.hpp"
#include "store/schema.hpp"
#include "nodes/task_leases.hpp"

namespace mireval::cloud::test {
namespace {

// Every test gets a fresh store for each engine. Repeated calls of connect() open separate
// connections to that same store, which is how the tests below play several instances.
class StoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  std::unique_ptr<Database> connect() {
    auto db = Database::connect(store_.location());
    EXPECT_TRUE(db) << db.error().message();
    return db ? std::move(*db) : nullptr;
  }

  ScratchStore store_{GetParam()};
};

constexpr const char* kTable = R"sql(
CREATE TABLE IF NOT EXISTS items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE,
  stamp_ms INTEGER NOT NULL DEFAULT 0,
  ratio REAL NOT NULL DEFAULT 0,
  tries INTEGER NOT NULL DEFAULT 0
);
)sql";

TEST_P(StoreTest, ValuesComeBackWithTheirTypes) {
  auto db = connect();
  ASSERT_TRUE(db);
  db->script(kTable);
  const int64_t lateMs = 4'102'444'800'000;  // past 32 bits
  // insert() returns the id of the new row, which is 1 and then 2 in a fresh table.
  EXPECT_EQ(db->insert("INSERT INTO items (name, stamp_ms, ratio) VALUES (?, ?, ?)", {"a", lateMs, 0.1}), 1);
  EXPECT_EQ(db->insert("INSERT INTO items (name) VALUES (?)", {"it's ? not a parameter"}), 2);
  // The question mark sits inside a quoted literal, so it must not be taken for a placeholder; no
  // parameter is supplied for it.
  auto rows = db->query("SELECT * FROM items WHERE name <> '?' ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].integer("stamp_ms"), lateMs);
  EXPECT_DOUBLE_EQ(rows[0].real("ratio"), 0.1);
  EXPECT_EQ(rows[1].text("name"), "it's ? not a parameter");
  // The second row has the default stamp 0, so the sum equals the first row's value and must also
  // keep its full width.
  EXPECT_EQ(db->query("SELECT COUNT(*) AS n, SUM(stamp_ms) AS total FROM items")[0].integer("total"), lateMs);
  EXPECT_EQ(db->execute("UPDATE items SET tries = tries + 1"), 2);
  EXPECT_TRUE(db->hasColumn("items", "tries"));
  EXPECT_FALSE(db->hasColumn("items", "missing"));
}

TEST_P(StoreTest, InsertOrIgnoreKeepsAndInsertOrReplaceStartsTheRowAfresh) {
  auto db = connect();
  ASSERT_TRUE(db);
  db->script(kTable);
  db->script(
      "CREATE TABLE codes (phone TEXT NOT NULL, type INTEGER NOT NULL, code TEXT NOT NULL, "
      "attempts INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (phone, type));");
  db->execute("INSERT INTO items (name, tries) VALUES ('a', 3)");
  // The name is already taken, so no row changes and tries keeps its 3.
  EXPECT_EQ(db->execute("INSERT OR IGNORE INTO items (name) VALUES (?)", {"a"}), 0);
  EXPECT_EQ(db->query("SELECT tries FROM items WHERE name = 'a'")[0].integer("tries"), 3);

  db->execute("INSERT OR REPLACE INTO codes (phone, type, code) VALUES (?, ?, ?)", {"138", 1, "111111"});
  db->execute("UPDATE codes SET attempts = 4");
  // Replacing must reset the columns it does not mention: attempts goes from 4 back to its default
  // 0. An upsert that updates just the listed columns would leave the 4.
  db->execute("INSERT OR REPLACE INTO codes (phone, type, code) VALUES (?, ?, ?)", {"138", 1, "222222"});
  auto rows = db->query("SELECT code, attempts FROM codes");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("code"), "222222");
  EXPECT_EQ(rows[0].integer("attempts"), 0);  // the new code starts with no failed attempt

  // SQLite's LIKE ignores the case of ASCII letters.
  EXPECT_EQ(db->query("SELECT name FROM items WHERE name LIKE ?", {"A%"}).size(), 1u);
}

TEST_P(StoreTest, AFailedTransactionLeavesNothingAndAnInnerOneJoinsTheOuter) {
  auto db = connect();
  ASSERT_TRUE(db);
  db->script(kTable);
  // The inner transaction finishes normally before the outer one fails. Had it committed by
  // itself, the count below would be 1 instead of 0.
  EXPECT_THROW(db->transaction([&] {
    db->execute("INSERT INTO items (name) VALUES ('kept?')");
    db->transaction([&] { db->execute("INSERT INTO items (name) VALUES ('inner')"); });
    db->execute("INSERT INTO items (name) VALUES ('kept?')");  // violates UNIQUE
  }),
               DatabaseError);
  EXPECT_EQ(db->query("SELECT COUNT(*) AS n FROM items")[0].integer("n"), 0);
  int64_t id = db->transaction([&] { return db->insert("INSERT INTO items (name) VALUES ('b')"); });
  // Compared with the returned id rather than 1, because a rollback on PostgreSQL does not give
  // sequence numbers back.
  EXPECT_EQ(db->query("SELECT id FROM items")[0].integer("id"), id);
}

// Two instances, each with its own connection and its own node, claim the same queue at once.
TEST_P(StoreTest, ConcurrentClaimsHandEveryTaskOutOnce) {
  auto first = connect();
  auto second = connect();
  ASSERT_TRUE(first && second);
  createSchema(*first);
  // One fixed time serves all calls, so no lease or instance can expire however long the threads
  // take.
  const int64_t now = leases::nowMs();
  constexpr int kTasks = 60;
  for (const char* instance : {"one", "two"}) leases::instanceAlive(*first, instance, now);
  leases::connectionOpened(*first, {.connection = "one/1", .account = 7, .session = "s1"}, now);
  leases::connectionOpened(*first, {.connection = "two/1", .account = 7, .session = "s2"}, now);
  // The limit per node equals the number of tasks, so it never restricts a claim and the even
  // split must come from the choice of node.
  const leases::Limits limits{.leaseMs = 60'000, .graceMs = 1000, .instanceStaleMs = 60'000, .tasksPerNode = kTasks};
  for (int i = 0; i < kTasks; ++i) {
    int64_t task = first->insert("INSERT INTO tasks (userid, created_at) VALUES (7, '')");
    // Ordering only queues the task here; the 60 handouts counted below all come from claim().
    EXPECT_FALSE(leases::order(*first, 7, task, false, now, limits, now - 60'000));
  }

  // Holds both threads back until each has been created, so that their claims really overlap.
  std::atomic<bool> go{false};
  auto claimer = [&](Database& db, std::vector<leases::Handout>& out) {
    while (!go) std::this_thread::yield();
    for (int round = 0; round < 20; ++round) {
      auto got = leases::claim(db, now, limits, now - 60'000);
      out.insert(out.end(), got.begin(), got.end());
    }
  };
  std::vector<leases::Handout> a, b;
  std::thread t1{claimer, std::ref(*first), std::ref(a)};
  std::thread t2{claimer, std::ref(*second), std::ref(b)};
  go = true;
  // Each thread fills its own list without a lock, so the lists may be read only after both joins.
  t1.join();
  t2.join();
  // A multiset keeps duplicates. A total of 60 with 60 distinct ids means each task went out once;
  // one task handed out twice in place of another would leave 59 distinct.
  std::multiset<int64_t> handed;
  for (const auto* list : {&a, &b}) {
    for (const auto& h : *list) handed.insert(h.taskid);
  }
  EXPECT_EQ(handed.size(), static_cast<size_t>(kTasks));
  EXPECT_EQ(std::set<int64_t>(handed.begin(), handed.end()).size(), static_cast<size_t>(kTasks));
  // The fewest in hand first: the two nodes end up with half each.
  auto held = first->query("SELECT holder, COUNT(*) AS n FROM task_leases GROUP BY holder ORDER BY holder");
  ASSERT_EQ(held.size(), 2u);
  // Overlapping claims may tip the balance slightly, so 28 to 32 passes; the other node holds the
  // rest of the 60.
  EXPECT_NEAR(held[0].integer("n"), kTasks / 2, 2);
}

TEST_P(StoreTest, NotificationsReachEveryListenerOfASharedStore) {
  auto db = connect();
  ASSERT_TRUE(db);
  // These are declared before the subscription and so destroyed after it, as the callback uses
  // them for as long as it can run.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> payloads;
  auto subscription = db->listen("test_channel", [&](std::string payload) {
    std::lock_guard lock{mutex};
    payloads.push_back(std::move(payload));
    arrived.notify_all();
  });
  ASSERT_TRUE(subscription) << subscription.error().message();
  if (!db->shared()) {
    EXPECT_FALSE(*subscription);  // one process: nobody else to tell
    return;
  }
  auto other = connect();
  // The other connection has no open transaction, so its message goes out first. The one sent
  // through db is held until the commit, which fixes the order checked below.
  db->transaction([&] {
    other->notify("test_channel", "not yet");  // outside the transaction: at once
    db->notify("test_channel", "on commit");
  });
  std::unique_lock lock{mutex};
  // The predicate covers messages that arrived before the wait began. The lock is held again on
  // return, so payloads can be compared without racing the callback.
  EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return payloads.size() == 2; }));
  EXPECT_EQ(payloads, (std::vector<std::string>{"not yet", "on commit"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::ValuesIn(storeEngines()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace mireval::cloud::test
