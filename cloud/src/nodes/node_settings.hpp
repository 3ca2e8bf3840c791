// How this cloud instance shares its work: where its state lives (an SQLite file in the data folder,
// or a PostgreSQL database shared with other instances), its name among them, and the timings of the
// task leases it hands to render nodes. Read from the command line by main (parseNodeArguments).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "nodes/task_leases.hpp"

namespace mireval::cloud {

struct NodeSettings {
  std::string database;  // "postgresql://…"; empty = cloud.db in the data folder
  std::string instance;  // unique among the instances on one database; empty = random per start
  leases::Limits limits;
  int64_t tickMs{1000};  // how often the instance says it is alive and looks for work to hand out
};

// Takes this instance's flags out of `args` (the rest are the cloud's own settings) and returns them.
// Fails on a flag without its value or a value that is not a positive number.
Result<NodeSettings> takeNodeArguments(std::vector<std::string>& args);
const char* nodeUsage();

}  // namespace mireval::cloud
