/*
 * Builds the cloud's tables through a list of numbered steps. createSchema() in store/schema.cpp
 * gets the list from schemaMigrations(), skips the steps the database already records and calls
 * the others in list order, all on the same Database and in one transaction. The first step sends
 * one long script of CREATE statements, the second adds a column to a table of that script, so it
 * depends on the first having run. Both also accept a database where their tables or column exist,
 * and then leave the rows there untouched.
 */
#include "store/migrations.hpp"

#include <fmt/format.h>

#include "contract/task_status.hpp"

namespace mireval::cloud {
namespace {

// Version 1: the tables as the build before the schema had a version created them at every start —
// the shared script, the material classes of the materials area and the film facts of the analysis.
// Written with IF NOT EXISTS, so that it also completes a data folder of that build, which holds some
// or all of them already.
constexpr std::string_view kFirstTables = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  acc TEXT NOT NULL UNIQUE,
  pass_salt TEXT NOT NULL,
  pass_hash TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 1,
  last INTEGER NOT NULL DEFAULT 0,
  last_ip TEXT NOT NULL DEFAULT '',
  notice TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS materials (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  userid INTEGER NOT NULL,
  type INTEGER NOT NULL DEFAULT 1,
  remarks TEXT NOT NULL DEFAULT '',
  path TEXT NOT NULL DEFAULT '',
  classid INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  parsestatus INTEGER NOT NULL DEFAULT 0,
  parsedata TEXT NOT NULL DEFAULT '',
  parsename TEXT NOT NULL DEFAULT '',
  parseurl TEXT NOT NULL DEFAULT '',
  duration REAL NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tasks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  userid INTEGER NOT NULL,
  videoid INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT '@INITIAL_TASK_STATUS@',
  message TEXT NOT NULL DEFAULT '',
  path TEXT NOT NULL DEFAULT '',
  fields TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS segments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  taskid INTEGER NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  userid INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  narration TEXT NOT NULL DEFAULT '',
  duration INTEGER NOT NULL DEFAULT 0,
  speech TEXT NOT NULL DEFAULT '',
  speechdir TEXT NOT NULL DEFAULT '',
  ost INTEGER NOT NULL DEFAULT 0,
  start REAL NOT NULL DEFAULT 0,
  "end" REAL NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS segments_by_task ON segments(taskid, seq);
CREATE TABLE IF NOT EXISTS voices (
  id INTEGER PRIMARY KEY,
  pt INTEGER NOT NULL,
  model TEXT NOT NULL,
  name TEXT NOT NULL,
  voice TEXT NOT NULL,
  emotion TEXT NOT NULL DEFAULT '',
  demo TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS clones (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  userid INTEGER NOT NULL,
  name TEXT NOT NULL,
  local_path TEXT NOT NULL DEFAULT '',
  clone_file_name TEXT NOT NULL UNIQUE,
  sample_path TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS upload_tokens (
  token_hash TEXT PRIMARY KEY,
  userid INTEGER NOT NULL,
  upload_type INTEGER NOT NULL,
  expires INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS uploads (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  userid INTEGER NOT NULL,
  upload_type INTEGER NOT NULL,
  file_name TEXT NOT NULL,
  stored_path TEXT NOT NULL,
  url TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS notices (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS notice_deliveries (
  notice_id INTEGER NOT NULL REFERENCES notices(id) ON DELETE CASCADE,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  PRIMARY KEY (notice_id, account_id)
);
CREATE TABLE IF NOT EXISTS news (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  type INTEGER NOT NULL,
  sort INTEGER NOT NULL DEFAULT 0,
  title TEXT NOT NULL,
  url TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  introduce TEXT NOT NULL DEFAULT '',
  videourl TEXT NOT NULL DEFAULT '',
  content TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS protocols (
  type INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS versions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  version TEXT NOT NULL,
  date TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  update_files TEXT NOT NULL DEFAULT '[]'
);
CREATE TABLE IF NOT EXISTS captchas (
  key TEXT PRIMARY KEY,
  x INTEGER NOT NULL,
  y INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL,
  proof_hash TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS sms_codes (
  phone TEXT NOT NULL,
  type INTEGER NOT NULL,
  code_hash TEXT NOT NULL,
  sent_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (phone, type)
);
CREATE TABLE IF NOT EXISTS models (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS model_channels (
  id INTEGER PRIMARY KEY,
  model_id INTEGER NOT NULL REFERENCES models(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  status INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS subtitle_styles (
  id INTEGER PRIMARY KEY,
  color TEXT NOT NULL,
  stroke_color TEXT NOT NULL DEFAULT '',
  stroke_width INTEGER NOT NULL DEFAULT 0,
  bg_color TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS highlights (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  userid INTEGER NOT NULL,
  videoid INTEGER NOT NULL,
  model_id INTEGER NOT NULL,
  summary TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS highlights_by_video ON highlights(userid, videoid, id);
CREATE TABLE IF NOT EXISTS cloud_instances (
  id TEXT PRIMARY KEY,
  seen_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS push_connections (
  id TEXT PRIMARY KEY,
  instance TEXT NOT NULL,
  userid INTEGER NOT NULL,
  session TEXT NOT NULL,
  opened_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS push_connections_by_user ON push_connections(userid);
CREATE TABLE IF NOT EXISTS task_leases (
  taskid INTEGER PRIMARY KEY REFERENCES tasks(id) ON DELETE CASCADE,
  userid INTEGER NOT NULL,
  speek INTEGER NOT NULL DEFAULT 0,
  state TEXT NOT NULL DEFAULT 'queued',
  holder TEXT NOT NULL DEFAULT '',
  connection TEXT NOT NULL DEFAULT '',
  previous TEXT NOT NULL DEFAULT '',
  expires_ms INTEGER NOT NULL DEFAULT 0,
  queued_ms INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS task_leases_by_state ON task_leases(state, queued_ms);
CREATE TABLE IF NOT EXISTS push_messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  origin TEXT NOT NULL,
  connection TEXT NOT NULL DEFAULT '',
  userid INTEGER NOT NULL DEFAULT 0,
  text TEXT NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS material_classes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  userid INTEGER NOT NULL,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (userid, name)
);
CREATE TABLE IF NOT EXISTS film_facts (
  material_id INTEGER PRIMARY KEY REFERENCES materials(id) ON DELETE CASCADE,
  duration REAL NOT NULL DEFAULT 0,
  source TEXT NOT NULL DEFAULT 'none',
  note TEXT NOT NULL DEFAULT '',
  dialogue TEXT NOT NULL DEFAULT '[]',
  shots TEXT NOT NULL DEFAULT '[]'
);
)sql";

// A task's first status is the contract's, written into the text where the tables name it.
void createFirstTables(Database& db) {
  // Must match the marker in the script letter for letter. The script has it once, as the default
  // of tasks.status, between single quotes that stay in place when the marker is replaced.
  constexpr std::string_view placeholder = "@INITIAL_TASK_STATUS@";
  // A copy, because kFirstTables is a constant view and cannot be edited in place.
  std::string script{kFirstTables};
  // Replaces the first occurrence only, so a second table using the marker would need a loop. If
  // the marker vanished from the script, find() would return npos and replace() would throw
  // std::out_of_range, which ends the migration before any table of this step is made. The name
  // goes in without escaping, so it must not contain a single quote. A database keeps the default
  // it was created with: a later change of the contract's name does not reach tables that exist.
  script.replace(script.find(placeholder), placeholder.size(), contract::wireName(contract::TaskStatus::Init));
  // The order of the statements matters on PostgreSQL, where a REFERENCES clause needs its target
  // to exist: accounts comes before sessions, tasks before segments and task_leases, materials
  // before film_facts. IF NOT EXISTS compares names only, so a column added to the script would
  // never reach a table that is already there; it needs a step of its own. The column "end" is
  // quoted because END is an SQL keyword.
  db.script(script);
}

// The build before the schema had a version added this column on start, so a data folder of that
// build may have it already.
void addColumnUnlessPresent(Database& db, std::string_view table, std::string_view column,
                            std::string_view definition) {
  // SQLite has no IF NOT EXISTS for ADD COLUMN, and adding a column twice is an error that would
  // roll back the whole migration, hence the check first. On a new database the first step has
  // just made the table without the column, so the check is false and ALTER TABLE runs; on an
  // older data folder that has the column, the step does nothing and still counts as applied.
  if (db.hasColumn(table, column)) return;
  // Table, column and definition come from the fixed list below, never from a request.
  db.script(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", table, column, definition));
}

// Has the signature that Migration::apply expects, so the table, column and definition are fixed
// here and the list needs only a function pointer.
void addAccountsRecommend(Database& db) {
  // The default is required along with NOT NULL: accounts may already hold rows, and they need a
  // value for the new column. Existing accounts get the empty text.
  addColumnUnlessPresent(db, "accounts", "recommend", "TEXT NOT NULL DEFAULT ''");
}

// Append only: a shipped step never changes, since data folders record that they went through it.
constexpr Migration kMigrations[] = {
    {1, "the first tables", createFirstTables},
    {2, "accounts.recommend", addAccountsRecommend},
};

}  // namespace

// The span views a constant array with static lifetime, so callers may keep it. They rely on two
// properties of the list: it is not empty, since latestSchemaVersion() reads its last element, and
// its versions ascend, since that last element is taken as the highest. A new step therefore goes
// at the end with the next number; a database at version 2 would then run only step 3.
std::span<const Migration> schemaMigrations() {
  return kMigrations;
}

}  // namespace mireval::cloud
