// The versioned schema on each engine: a data folder written before the schema had a version is
// recognised and brought to the latest version with every row kept, a second start changes nothing,
// and a database newer than the build is refused rather than written to.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/crypto.hpp"
#include "cloud.hpp"
#include "http_client.hpp"
#include "nodes/scratch_store.hpp"
#include "store/schema.hpp"
#include "store/secrets.hpp"

namespace mireval::cloud::test {
namespace {

constexpr const char* kToken = "token-of-the-old-build";

// Reads the fixture whole, as one script. A file that does not open gives an empty string here,
// with no error of its own.
std::string unversionedSchema() {
  std::ifstream in(std::string(CLOUD_TEST_FIXTURES) + "/unversioned_schema.sql");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows a table holds, each as one text, in id order.
struct Snapshot {
  const char* table;
  const char* columns;
};
// Separate the columns with exactly ", ", because rowsOf searches for that text.
// accounts.recommend is left out on purpose: in half of the runs it does not exist before the
// upgrade, so selecting it would fail. "end" is quoted because it is an SQL keyword.
constexpr Snapshot kKept[] = {
    {"accounts", "id, acc, pass_salt, pass_hash, name, phone, status, created_at"},
    {"sessions", "token_hash, account_id, created_at"},
    {"material_classes", "id, userid, name, created_at"},
    {"materials", "id, userid, type, remarks, path, classid, parsestatus, parsedata, duration, created_at"},
    {"film_facts", "material_id, duration, source, dialogue"},
    {"tasks", "id, userid, videoid, status, fields, created_at"},
    {"segments", "id, taskid, userid, seq, narration, duration, ost, start, \"end\""},
};

// Flattens the kept tables into comparable lines, so one vector comparison covers values, row
// counts and lost or added rows. The same columns are named before and after the upgrade, so a
// column added by the upgrade does not disturb the result.
std::vector<std::string> rowsOf(Database& db) {
  std::vector<std::string> rows;
  for (const Snapshot& kept : kKept) {
    std::string cells = kept.columns;
    // Turns "id, acc" into "id || '|' || acc", so SQL joins the cells into one text. The
    // replacement is 11 characters long, and stepping over it resumes the search right after it.
    for (size_t at = 0; (at = cells.find(", ", at)) != std::string::npos; at += 11) cells.replace(at, 2, " || '|' || ");
    // ORDER BY 1 sorts on the joined text itself, which makes the order repeatable between two
    // calls.
    for (const Row& row : db.query(fmt::format("SELECT {} || '|' AS r FROM {} ORDER BY 1", cells, kept.table))) {
      rows.push_back(std::string(kept.table) + ": " + row.text("r"));
    }
  }
  return rows;
}

// A scratch database on one engine, and the cloud started on it.
class SchemaTest : public ::testing::Test {
 protected:
  explicit SchemaTest(const std::string& engine) : store_{engine} {}

  // Returns null on failure after recording it. EXPECT is used because a fatal ASSERT cannot
  // return from a function with a result, so callers must do their own ASSERT_TRUE(db) before
  // using the pointer.
  std::unique_ptr<Database> connect() {
    auto db = Database::connect(store_.location());
    EXPECT_TRUE(db) << db.error().message();
    return db ? std::move(*db) : nullptr;
  }

  // The name picks a fresh data folder, while the database is the same store_ for the whole test.
  // Two starts with different names therefore meet the same rows.
  Result<std::unique_ptr<Cloud>> startCloud(const std::string& name) {
    Settings settings;
    settings.dataDir = (dir_.path() / name).string();
    return Cloud::start(settings, NodeSettings{.database = store_.location()});
  }

  ScratchStore store_;
  mireval::test::TempDir dir_;
};

// The engine, and whether the folder had accounts.recommend (added on start by the build before
// versions; a still older one had not).
class UnversionedFolderTest : public SchemaTest, public ::testing::WithParamInterface<std::tuple<std::string, bool>> {
 protected:
  UnversionedFolderTest() : SchemaTest{std::get<0>(GetParam())} {}

  // The tables and a few rows as the build before versions wrote them.
  void writeUnversionedFolder(Database& db) {
    db.script(unversionedSchema());
    // Gives the upgrade its two starting shapes: with the column already there, and without it. It
    // has to end at the same schema from both.
    if (std::get<1>(GetParam())) db.script("ALTER TABLE accounts ADD COLUMN recommend TEXT NOT NULL DEFAULT ''");
    const std::string salt = secrets::newSalt();
    account_ =
        db.insert("INSERT INTO accounts (acc, pass_salt, pass_hash, name, phone, created_at) VALUES (?, ?, ?, ?, ?, ?)",
                  {"13700000000", salt, secrets::passwordHash(salt, crypto::md5Hex("old-pass")), "老用户",
                   "13700000000", "2024-05-01 10:00:00"});
    // The table holds the digest of the token, so the test can later present the plain kToken and
    // be recognised. created_at is an integer in this table, where the others take date text.
    db.execute("INSERT INTO sessions (token_hash, account_id, created_at) VALUES (?, ?, ?)",
               {secrets::digest(kToken), account_, int64_t{1714528800}});
    int64_t classid = db.insert("INSERT INTO material_classes (userid, name, created_at) VALUES (?, ?, ?)",
                                {account_, "电影", "2024-05-01 10:01:00"});
    int64_t material = db.insert(
        "INSERT INTO materials (userid, type, remarks, path, classid, duration, parsestatus, status, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {account_, int64_t{1}, "第一部", "/films/a.mp4", classid, 95.5, int64_t{2}, int64_t{0}, "2024-05-01 10:02:00"});
    db.execute("INSERT INTO film_facts (material_id, duration, source, dialogue) VALUES (?, ?, ?, ?)",
               {material, 95.5, "subtitles", R"([{"start":1.0,"end":2.5,"text":"你好"}])"});
    task_ = db.insert("INSERT INTO tasks (userid, videoid, status, fields, created_at) VALUES (?, ?, 'GENOK', ?, ?)",
                      {account_, material, R"({"title":"旧任务"})", "2024-05-01 10:03:00"});
    // Gives seq 0, 1, 2 with ost 0, 1, 0 and the spans 0-2, 2-4 and 4-6 seconds, so the rows
    // differ in their values as well as in their ids.
    for (int64_t seq = 0; seq < 3; ++seq) {
      db.insert(
          "INSERT INTO segments (taskid, userid, seq, narration, duration, ost, start, \"end\") "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          {task_, account_, seq, fmt::format("第{}段", seq + 1), int64_t{2}, seq % 2, seq * 2.0, seq * 2.0 + 2});
    }
  }

  int64_t account_{0};
  int64_t task_{0};
};

TEST_P(UnversionedFolderTest, KeepsEveryRowAndReachesTheLatestVersionOnce) {
  auto db = connect();
  ASSERT_TRUE(db);
  writeUnversionedFolder(*db);
  const auto before = rowsOf(*db);
  // One row in each of the first six tables plus three segments makes nine. Checking the count
  // first keeps the later comparison from passing on two empty lists.
  ASSERT_EQ(before.size(), 9u);
  // A database without a recorded version reads as 0; this is the state the upgrade has to
  // recognise.
  ASSERT_EQ(schemaVersion(*db), 0);

  // Nothing in this test calls createSchema before this point, so the upgrade checked below is the
  // work of Cloud::start.
  auto cloud = startCloud("first");
  ASSERT_TRUE(cloud) << cloud.error().message();
  // The old session still works, and the task comes back with its segments.
  const std::string url = (*cloud)->url();
  json::Json tasks = httpPost(url + "/aigc/narrate/tasklist", R"({"page":1,"size":10})", kToken).json();
  EXPECT_EQ(tasks["total"], 1) << tasks.dump();
  json::Json segments =
      httpPost(url + "/aigc/narrate/segmentlist", fmt::format(R"({{"id":{}}})", task_), kToken).json();
  EXPECT_EQ(segments["list"].size(), 3u) << segments.dump();
  // Destroys the first cloud before the database is compared and before a second one starts on it.
  cloud->reset();

  EXPECT_EQ(rowsOf(*db), before);
  EXPECT_EQ(schemaVersion(*db), latestSchemaVersion());
  // Both starting shapes must end with an empty text here, whether the column came from the old
  // folder or from the upgrade.
  EXPECT_EQ(db->query("SELECT recommend FROM accounts WHERE id = ?", {account_})[0].text("recommend"), "");

  // A second start finds nothing to do.
  EXPECT_EQ(createSchema(*db), 0);
  auto again = startCloud("second");
  ASSERT_TRUE(again) << again.error().message();
  again->reset();
  EXPECT_EQ(schemaVersion(*db), latestSchemaVersion());
  EXPECT_EQ(rowsOf(*db), before);
}

// Runs the test twice per engine, once for each value of the flag. The suffix keeps the two names
// distinct, which GoogleTest requires; it also accepts only letters, digits and underscores in
// them.
INSTANTIATE_TEST_SUITE_P(Engines, UnversionedFolderTest,
                         ::testing::Combine(::testing::ValuesIn(storeEngines()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::get<0>(info.param) + (std::get<1>(info.param) ? "_withRecommend" : "_older");
                         });

// Needs the engine alone as its parameter, since these tests begin with an empty database and not
// with an old folder.
class VersionedSchemaTest : public SchemaTest, public ::testing::WithParamInterface<std::string> {
 protected:
  VersionedSchemaTest() : SchemaTest{GetParam()} {}
};

TEST_P(VersionedSchemaTest, AnEmptyDatabaseRunsEveryStepOnce) {
  auto db = connect();
  ASSERT_TRUE(db);
  EXPECT_EQ(createSchema(*db), latestSchemaVersion());
  EXPECT_EQ(schemaVersion(*db), latestSchemaVersion());
  EXPECT_EQ(createSchema(*db), 0);
  // The tables that areas once made for themselves are part of the schema.
  const std::pair<const char*, const char*> made[] = {
      {"material_classes", "name"}, {"film_facts", "source"}, {"voices", "voice"}, {"accounts", "recommend"}};
  for (const auto& [table, column] : made) EXPECT_TRUE(db->hasColumn(table, column)) << table;
}

TEST_P(VersionedSchemaTest, ADatabaseOfANewerBuildIsRefusedUntouched) {
  auto db = connect();
  ASSERT_TRUE(db);
  createSchema(*db);
  // Puts the recorded version one past what this build knows, as a later build would leave it;
  // with a latest version of 5 it would be 6.
  db->execute("UPDATE schema_version SET version = ?", {int64_t{latestSchemaVersion() + 1}});
  EXPECT_THROW(createSchema(*db), DatabaseError);
  // The refusal must come before any write, so the higher number is still there and has not been
  // lowered to this build's own.
  EXPECT_EQ(schemaVersion(*db), latestSchemaVersion() + 1);
  auto started = startCloud("newer");
  // createSchema throws, but Cloud::start reports the same condition as a failed Result, and its
  // message has to tell the user why the start was refused.
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().message().find("newer than this build"), std::string::npos) << started.error().message();
}

INSTANTIATE_TEST_SUITE_P(Engines, VersionedSchemaTest, ::testing::ValuesIn(storeEngines()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace mireval::cloud::test
