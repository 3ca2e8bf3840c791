// The version of the cloud's tables. The database records the version it has reached (table
// schema_version); every start applies the steps of store/migrations.hpp that it has not had yet. A
// database without the record was written before the schema had a version: its tables are recognised
// and completed by the same steps, keeping every row.
#pragma once

#include "store/database.hpp"

namespace mireval::cloud {

// The version this build brings a database to.
int latestSchemaVersion();
// The version the database records; 0 when it records none (empty, or written before versions).
int schemaVersion(Database& db);

// Brings the database to latestSchemaVersion() in one transaction that holds the start-up lock, so
// that instances starting together on one database migrate it once; inside a caller's transaction it
// joins that one. Returns how many steps ran (0 when the database was up to date). Throws
// DatabaseError when a step fails (the transaction leaves the database as it was) or when the
// database records a version newer than this build knows.
int createSchema(Database& db);

}  // namespace mireval::cloud
