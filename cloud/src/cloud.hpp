// The whole cloud in one object: storage, push channel, endpoint areas and the server.
// main() runs one; tests start one in-process on an ephemeral port. Starting and destroying are
// thread-safe with respect to requests and pushes in flight: the destructor stops every thread in the
// reverse order of start (the server's, the workers' after their handlers and jobs finish — jobs end
// early —, the dispatcher's, the store listener's), then destroys the connections, the dispatcher, the
// relay and the hub, and closes the database last.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/context.hpp"
#include "analysis/parse_jobs.hpp"
#include "base/executor.hpp"
#include "base/result.hpp"
#include "store/database.hpp"
#include "server/http_server.hpp"
#include "nodes/node_settings.hpp"
#include "push/push_hub.hpp"
#include "push/push_relay.hpp"
#include "server/router.hpp"
#include "services.hpp"
#include "options/settings.hpp"
#include "nodes/task_dispatch.hpp"
#include "api/uploads.hpp"
#include "api/verification.hpp"

namespace mireval::cloud {

class Cloud {
 public:
  // Opens (or creates) the state under settings.dataDir (or in the database `nodes` names), creates the
  // configured accounts, and serves. Fails when the folder, the database or the port cannot be used.
  static Result<std::unique_ptr<Cloud>> start(Settings settings, NodeSettings nodes = {});
  ~Cloud();
  Cloud(const Cloud&) = delete;
  Cloud& operator=(const Cloud&) = delete;

  uint16_t port() const { return server_->port(); }
  // "http://HOST:PORT", where clients reach the API, the upload server and the fonts.
  const std::string& url() const { return services_->publicUrl; }
  // Open push connections of an account (tests wait on it before expecting pushes).
  size_t pushConnections(int64_t accountId) const { return hub_.connections(accountId); }
  // Every JSON path served (--help must name each one).
  std::vector<std::string> apiPaths() const { return router_.apiPaths(); }

 private:
  Cloud(Settings settings, NodeSettings nodes);
  Status open();
  void registerAreas();

  Settings settings_;
  NodeSettings nodes_;
  ContextPtr stopping_{Context::create()};
  std::unique_ptr<Database> db_;
  PushHub hub_;
  std::unique_ptr<PushRelay> relay_;
  std::unique_ptr<TaskDispatch> dispatch_;
  Executor workers_{64};
  ParseJobs parses_{1};  // one film at a time: an analysis keeps both cores busy
  UploadFaults faults_;
  SmsOutbox outbox_;
  Router router_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<HttpServer> server_;
  std::atomic<bool> ready_{false};
};

}  // namespace mireval::cloud
