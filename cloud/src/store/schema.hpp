// The tables of the cloud's state. Creating them is idempotent, so every start runs it.
#pragma once

#include "store/database.hpp"

namespace mireval::cloud {

// Throws DatabaseError when the file cannot take the schema.
void createSchema(Database& db);

}  // namespace mireval::cloud
