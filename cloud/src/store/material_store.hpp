// Materials as stored, for the areas that create or read them besides the materials endpoints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "store/database.hpp"

namespace mireval::cloud {

struct MaterialDraft {
  std::string remarks;
  std::string path;
  int64_t classid{0};
  int64_t type{1};
  double duration{0};
  int64_t parsestatus{0};
  int64_t status{0};
};

int64_t createMaterial(Database& db, int64_t userid, const MaterialDraft& draft);
// The account's material, or nothing when it does not exist or belongs to someone else.
std::optional<Row> findMaterial(Database& db, int64_t userid, int64_t id);
// The material record, or null.
json::OrderedJson materialOf(Database& db, int64_t userid, int64_t id);

}  // namespace mireval::cloud
