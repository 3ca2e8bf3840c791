// What every endpoint area is handed at registration: the settings, the shared state and the place
// to run background work. Owned by Cloud, which outlives every handler and job. Also the two steps
// that follow a task's store call and reach past the store: the notice to the page and the order to a
// node (the store itself neither pushes nor dispatches).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/context.hpp"
#include "base/executor.hpp"
#include "analysis/parse_jobs.hpp"
#include "store/database.hpp"
#include "nodes/task_dispatch.hpp"
#include "push/push_hub.hpp"
#include "server/router.hpp"
#include "options/settings.hpp"

namespace mireval::cloud {

struct Services {
  const Settings& settings;
  Database& db;
  PushHub& hub;
  TaskDispatch& dispatch;  // render-node orders
  Executor& jobs;          // background work (script writing)
  ParseJobs& parses;       // the analyses of materials being parsed
  ContextPtr stopping;     // cancelled at shutdown: background jobs sleep on it and end early
  std::string publicUrl;   // "http://127.0.0.1:PORT" (or the --public-url setting), no trailing slash
  std::string transferToken;
};

// Sends "changeNarrateTask" with the current task record to the owner's connections.
void announceTask(Services& services, int64_t userid, int64_t taskid);
// Orders the task clipped: "clipTask" {"id", "speek"} goes to one node of the owner (the one holding it,
// else the least loaded), or the task waits in the queue for one; returns how many nodes received it now.
size_t sendClipTask(Services& services, int64_t userid, int64_t taskid, bool speek);

// One JSON endpoint of an area: its path and the function that answers it.
struct AreaRoute {
  const char* path;
  Envelope (*handler)(Services&, const ApiCall&);
};

inline void addRoutes(Router& router, Services& services, std::span<const AreaRoute> routes,
                      Access access = Access::Account) {
  for (const AreaRoute& route : routes) {
    router.api(
        route.path, [&services, handler = route.handler](const ApiCall& call) { return handler(services, call); },
        access);
  }
}

}  // namespace mireval::cloud
