// The tables of the devcloud's state. Creating them is idempotent, so every start runs it.
#pragma once

#include "database.hpp"

namespace mireval::devcloud {

// Throws DatabaseError when the file cannot take the schema.
void createSchema(Database& db);

}  // namespace mireval::devcloud
